# One place for compiler settings shared by every target of the project.
add_library(quorvane_options INTERFACE)
if(MSVC)
  target_compile_options(quorvane_options INTERFACE /W4 /permissive- /utf-8)
else()
  target_compile_options(quorvane_options INTERFACE -Wall -Wextra -Wpedantic)
endif()
if(WIN32)
  # ANSI Win32 API, as the program is specified; no min/max macros.
  target_compile_definitions(quorvane_options INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0601)
endif()
if(MINGW)
  # A self-contained .exe: no libstdc++, libgcc or winpthread DLLs needed beside it.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The shipped Release build is optimised for size and carries no symbols,
  # and no code or data that nothing refers to (each function and object in
  # a section of its own, the unreferenced sections dropped at link).
  add_compile_options($<$<CONFIG:Release>:-Os> $<$<CONFIG:Release>:-ffunction-sections>
                      $<$<CONFIG:Release>:-fdata-sections>)
  add_link_options($<$<CONFIG:Release>:-s> $<$<CONFIG:Release>:-Wl,--gc-sections>)
  # No link time in the PE header: one commit builds byte-identical programs.
  add_link_options(-Wl,--no-insert-timestamp)
endif()

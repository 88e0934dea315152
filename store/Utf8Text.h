#pragma once
// The registry's ANSI (Windows-1252) texts in UTF-8, as hivex takes names and
// JSON takes strings: Utf8FromAnsi, in store/AnsiText.h.
#include "store/AnsiText.h"

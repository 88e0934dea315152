#pragma once
// Registry texts on the terminal and the terminal's texts against them. The
// registry's texts are Windows-1252 (as the ANSI functions give them); a
// Linux terminal takes UTF-8, a Windows console the ANSI code page.
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace quorvane::cli {

// `ansi` for the terminal: UTF-8 on Linux, unchanged on Windows; control
// characters (C0, DEL and the C1 controls of the code page's unused bytes)
// shown as \xHH, so that none of them reaches the terminal.
std::string TerminalText(std::string_view ansi);

// A text given on the command line in the registry's code page: from UTF-8
// on Linux (a character without a Windows-1252 form becomes "?"; bytes that
// are no UTF-8 are taken as they are), unchanged on Windows.
std::string AnsiOfTerminalText(std::string_view text);

// A stream for the tool's messages: what is written reaches `target` line
// by line with every control character but the line end escaped
// (EscapedControls, store/FileAccess.h), so that no name the tool did not
// write (a file name, a value or key name from a file) steers the terminal.
class ControlEscapingStream : public std::ostream {
public:
    explicit ControlEscapingStream(std::ostream& target);
    ~ControlEscapingStream() override;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::ostream& target) : target_(target) {}
        int Flush();

    protected:
        int_type overflow(int_type c) override;
        int sync() override { return Flush(); }

    private:
        std::ostream& target_;
        std::string line_;
    };
    Buffer buffer_;
};

}  // namespace quorvane::cli

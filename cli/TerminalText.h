#pragma once
// Registry texts on the terminal and the terminal's texts against them. The
// registry's texts are Windows-1252 (as the ANSI functions give them); a
// Linux terminal takes UTF-8, a Windows console the ANSI code page.
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace quorvane::cli {

// Where a text the tool did not write comes from, which gives its encoding.
enum class TextFrom {
    Registry,  // a registry's or hive's ANSI text (Windows-1252): a description, Windows' name of a monitor
    System,    // a file name, as the command line and the system give it: UTF-8 on Linux, ANSI on Windows
};

// The one way a text the tool did not write reaches the terminal: in the
// terminal's encoding (UTF-8 on Linux, ANSI on Windows), with its control
// characters shown as \xHH so that none of them steers the terminal. Of a
// registry text these are C0, DEL and the C1 controls of the code page's
// unused bytes; of a system text C0, DEL and (Linux) the C1 controls in UTF-8
// (EscapedControls, store/FileAccess.h, as the store's messages quote names).
std::string TerminalText(std::string_view text, TextFrom from = TextFrom::Registry);

// A text given on the command line in the registry's code page: from UTF-8
// on Linux (a character without a Windows-1252 form becomes "?"; bytes that
// are no UTF-8 are taken as they are), unchanged on Windows.
std::string AnsiOfTerminalText(std::string_view text);

// A stream for the tool's messages: what is written reaches `target` line
// by line with every control character but the line end escaped
// (TerminalText of a system text), so that no name the tool did not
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

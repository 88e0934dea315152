/*
 * Makes foreign text fit for display by turning control characters into visible \xHH escapes, and
 * converts command-line text back to the registry's code page. ControlEscapingStream applies the
 * same escaping to whatever is written to it, collecting a line before passing it on.
 */
#include "cli/TerminalText.h"

#include "store/AnsiText.h"
#include "store/FileAccess.h"

namespace quorvane::cli {

std::string TerminalText(std::string_view text, TextFrom from) {
    if (from == TextFrom::System) return EscapedControls(text);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // The test is on the code point, not the byte: 0x80 is the euro sign in Windows-1252 and
        // is shown, while byte 0x1B becomes the four characters \x1b.
        const char32_t codePoint = CodePointOfAnsi(byte);
        if (codePoint < 0x20 || codePoint == 0x7F || (codePoint >= 0x80 && codePoint < 0xA0)) {
            shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
        } else {
#ifdef _WIN32
            shown.push_back(c);
#else
            shown += Utf8FromAnsi(std::string_view(&c, 1));
#endif
        }
    }
    return shown;
}

std::string AnsiOfTerminalText(std::string_view text) {
#ifdef _WIN32
    return std::string(text);
#else
    std::string ansi;
    return AnsiFromUtf8(text, ansi) ? ansi : std::string(text);
#endif
}

// The base is built before buffer_ exists, so it starts without a buffer; rdbuf then attaches it
// and clears the error state.
ControlEscapingStream::ControlEscapingStream(std::ostream& target) : std::ostream(nullptr), buffer_(target) {
    rdbuf(&buffer_);
}

// Writes out a last line that had no line end. `target` must therefore outlive this stream.
ControlEscapingStream::~ControlEscapingStream() { buffer_.Flush(); }

// The buffer sets up no put area, so each character written arrives here. The line end is passed
// on separately, since escaping it would join the lines.
ControlEscapingStream::Buffer::int_type ControlEscapingStream::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    if (traits_type::to_char_type(c) == '\n') {
        target_ << TerminalText(line_, TextFrom::System) << '\n';
        line_.clear();
    } else {
        line_.push_back(traits_type::to_char_type(c));
    }
    return c;
}

// Sends an unfinished line without adding a line end. Returning -1 tells the stream that `target`
// has failed.
int ControlEscapingStream::Buffer::Flush() {
    if (!line_.empty()) target_ << TerminalText(line_, TextFrom::System);
    line_.clear();
    target_.flush();
    return target_ ? 0 : -1;
}

}  // namespace quorvane::cli

// The registry file kept as read, to be written again with only the changed
// values' lines changed.
#include <new>
#include <optional>

#include "store/FileAccess.h"
#include "store/backends/RegFile.h"
#include "store/backends/RegFileSites.h"

namespace quorvane {

using namespace regfile;

RegFileDocument::RegFileDocument(std::string fileBytes)
    : bytes_(std::move(fileBytes)), registry_(MemoryRegistry::TextForm::Unicode), sites_(std::make_unique<Sites>()) {
    // The events object works on this document's own registry, sites and notes, so one pass over
    // the bytes fills all three.
    SiteEvents events(registry_, *sites_, &notes_);
    // Reads from bytes_ because fileBytes was already moved from in the initialiser list.
    sites_->layout = ReadRegFile(bytes_, events);
    // Keys that exist only as parents of others have no section yet.
    registry_.VisitKeys([&](const std::string& path, const std::vector<const NamedValue*>&) {
        if (!path.empty()) sites_->Of(path);
    });
}

// The move operations and destructor are defaulted here, not in the header, because unique_ptr
// needs the complete Sites type to delete it.
RegFileDocument::RegFileDocument(RegFileDocument&&) noexcept = default;
RegFileDocument& RegFileDocument::operator=(RegFileDocument&&) noexcept = default;
RegFileDocument::~RegFileDocument() = default;

// Works from the kept bytes and sites and changes neither, so it can be called repeatedly, each
// time against the file as read. A moved-from document has a null sites_ and must not be
// rewritten.
std::string RegFileDocument::Rewrite(const MemoryRegistry& registry) const {
    return Joined(EditedPieces(bytes_, EditsFor(bytes_, *sites_, registry)));
}

MemoryRegistry RegistryFromRegFile(std::string_view fileBytes) {
    RegFileDocument document{std::string(fileBytes)};
    // Registry() returns an lvalue reference, so without the move the whole registry would be
    // copied.
    return std::move(document.Registry());
}

MemoryRegistry LoadRegFile(const std::filesystem::path& file) {
    return std::move(LoadRegFileDocument(file).Registry());
}

RegFileDocument LoadRegFileDocument(const std::filesystem::path& file) {
    return RegFileDocumentOf(ReadRegularFile(file, kMaxRegFileBytes), file);
}

MemoryRegistry RegistryFromRegFile(std::string_view fileBytes, const std::filesystem::path& file) {
    return std::move(RegFileDocumentOf(std::string(fileBytes), file).Registry());
}

RegFileDocument RegFileDocumentOf(std::string fileBytes, const std::filesystem::path& file) {
    // Starts empty because the document has no default constructor and is built inside the
    // callback.
    std::optional<RegFileDocument> document;
    ReadRegFileNamed(fileBytes.size(), file, [&] { document.emplace(std::move(fileBytes)); });
    // Holds a document by now: ReadRegFileNamed either ran the callback to its end or threw.
    return std::move(*document);
}

void ReadRegFileNamed(std::uint64_t size, const std::filesystem::path& file, const std::function<void()>& read) {
    // A file of exactly 268435456 bytes passes; one byte more is refused before read runs.
    if (size > kMaxRegFileBytes) {
        throw FileError("cannot read " + QuotedPath(file) + ": it is " + std::to_string(size) +
                            " bytes, more than the " + std::to_string(kMaxRegFileBytes >> 20) +
                            " MiB a registry file is read up to",
                        file);
    }
    try {
        read();
    } catch (const RegFileError& error) {
        throw RegFileError(file.string() + ": ", error);
    } catch (const std::bad_alloc&) {
        // Unwinding has already destroyed the half-built document, which frees memory for
        // composing this message.
        throw FileError("cannot read " + QuotedPath(file) + ": not enough memory for the registry it holds (" +
                            std::to_string(size) + " bytes of text)",
                        file);
    }
}

}  // namespace quorvane

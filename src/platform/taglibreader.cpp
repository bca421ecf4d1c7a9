#include "taglibreader.h"

#include <map>
#include <mutex>
#include <string>

#include <taglib/id3v1genres.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tdebuglistener.h>

namespace qnlv::platform {
namespace {

std::mutex& taglibMutex()
{
    static std::mutex mutex;
    return mutex;
}

// TagLib reports damaged tags on stderr; the scan has its own way of saying
// what it could not read, and a damaged tag is just a file without texts.
class TQuietListener final : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

std::string utf8(const TagLib::String& s)
{
    return s.to8Bit(true);
}

// TagLib's own lookup builds a text for each of its 192 names on every call;
// it is asked only for names outside its list, such as older spellings.
std::uint8_t genreNumber(const TagLib::String& name)
{
    static const std::map<std::string, std::uint8_t> numbers = [] {
        std::map<std::string, std::uint8_t> m;
        const TagLib::StringList names = TagLib::ID3v1::genreList();
        std::uint8_t n = 0;
        for (const auto& s : names) m.emplace(utf8(s), n++);
        return m;
    }();
    if (const auto it = numbers.find(utf8(name)); it != numbers.end()) return it->second;
    return static_cast<std::uint8_t>(TagLib::ID3v1::genreIndex(name));
}

} // namespace

TTagLibID3v2Reader::TTagLibID3v2Reader()
{
    static TQuietListener listener;
    const std::lock_guard lock(taglibMutex());
    TagLib::setDebugListener(&listener);
}

std::optional<TTagTexts> TTagLibID3v2Reader::ReadID3v2(std::span<const std::uint8_t> tag) const
{
    TagLib::ByteVector data(reinterpret_cast<const char*>(tag.data()),
                            static_cast<unsigned int>(tag.size()));
    TagLib::ByteVectorStream stream(data);

    const std::lock_guard lock(taglibMutex());
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid() || !file.hasID3v2Tag()) return std::nullopt;
    const TagLib::ID3v2::Tag* id3 = file.ID3v2Tag();

    TTagTexts texts;
    texts.Title = utf8(id3->title());
    texts.Artist = utf8(id3->artist());
    texts.Album = utf8(id3->album());
    texts.Comment = utf8(id3->comment());
    // The year as the tag writes it ("0042" stays "0042"), from the frame of
    // either version; the record holds its first four characters.
    for (const char* frame : {"TDRC", "TYER"}) {
        const auto found = id3->frameListMap().find(frame);
        if (found == id3->frameListMap().end() || found->second.isEmpty()) continue;
        texts.Year = utf8(found->second.front()->toString().substr(0, 4));
        break;
    }
    if (const TagLib::String genre = id3->genre(); !genre.isEmpty())
        texts.Genre = genreNumber(genre);
    if (const unsigned track = id3->track(); track <= 255)
        texts.Track = static_cast<std::uint8_t>(track);
    return texts;
}

} // namespace qnlv::platform

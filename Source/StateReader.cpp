#include "StateReader.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace tarnwell::state
{
namespace
{
// A state holds eight elements; anything with more than this many is not a state. The bound also
// bounds the nesting, which the framework's reader and the trees built from it follow by
// recursion.
constexpr int mostElementsInAState = 128;

bool startsWith (std::string_view text, std::string_view prefix)
{
    return text.substr (0, prefix.size()) == prefix;
}

bool isDigit (char c)    { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The five predefined entities and numeric character references, each closed by its ';'. The
// framework's reader reads past the end of the text on an unclosed hexadecimal reference, rescans
// the rest of the text for every '&' without a ';', and looks anything else up among the
// document's own entity declarations.
bool isPlainReference (std::string_view text)
{
    for (auto entity : { "&amp;", "&lt;", "&gt;", "&quot;", "&apos;" })
        if (startsWith (text, entity))
            return true;

    const auto hexadecimal = startsWith (text, "&#x");
    const auto digitsStart = hexadecimal ? size_t { 3 } : size_t { 2 };

    if (! hexadecimal && ! startsWith (text, "&#"))
        return false;

    size_t end = digitsStart;

    while (end < text.size() && end - digitsStart < 8 && (hexadecimal ? isHexDigit (text[end]) : isDigit (text[end])))
        ++end;

    return end > digitsStart && end < text.size() && text[end] == ';';
}

// Well-formed UTF-8 up to the first zero byte or the end: every sequence complete, continuation
// bytes where they belong, no overlong forms, surrogates or code points past U+10FFFF. Text that
// is not makes the framework's reader run past its end, and JUCE 8's own check lets
// continuation bytes of any value through.
bool isWellFormedUtf8 (std::string_view text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = (unsigned char) text[i];

        if (lead == 0)
            return true;

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t continuations = 0;
        uint32_t codePoint = 0;

        if (lead >= 0xc2 && lead <= 0xdf)
            continuations = 1, codePoint = lead & 0x1fu;
        else if (lead >= 0xe0 && lead <= 0xef)
            continuations = 2, codePoint = lead & 0x0fu;
        else if (lead >= 0xf0 && lead <= 0xf4)
            continuations = 3, codePoint = lead & 0x07u;
        else
            return false;

        if (i + continuations >= text.size())
            return false;

        for (size_t k = 1; k <= continuations; ++k)
        {
            const auto next = (unsigned char) text[i + k];

            if ((next & 0xc0u) != 0x80u)
                return false;

            codePoint = (codePoint << 6) | (next & 0x3fu);
        }

        const auto overlong = (continuations == 2 && codePoint < 0x800u) || (continuations == 3 && codePoint < 0x10000u);

        if (overlong || codePoint > 0x10ffffu || (codePoint >= 0xd800u && codePoint <= 0xdfffu))
            return false;

        i += continuations + 1;
    }

    return true;
}

// The framework's reader loops forever on a processing instruction followed by text inside an
// element. A state has no use for one past the prolog.
bool hasInstructionPastTheProlog (std::string_view text)
{
    for (;;)
    {
        const auto start = text.find_first_not_of (" \t\r\n");

        if (start == std::string_view::npos)
            return false;

        text.remove_prefix (start);

        const auto skipPast = [&text] (std::string_view opening, std::string_view closing)
        {
            if (! startsWith (text, opening))
                return false;

            const auto end = text.find (closing, opening.size());
            text.remove_prefix (end == std::string_view::npos ? text.size() : end + closing.size());
            return true;
        };

        if (! skipPast ("<?", "?>") && ! skipPast ("<!--", "-->"))
            return text.find ("<?") != std::string_view::npos;
    }
}

// XML does not allow an attribute twice in one element; the framework's reader keeps both, and a
// parameter would then take one value while the tree saves the other. The element's attributes
// are copied once into a set whose names can be read by index, then sorted: the framework's own
// access by index walks a list.
bool repeatsAnAttribute (const juce::XmlElement& root)
{
    std::vector<const juce::XmlElement*> pending { &root };
    std::vector<const void*> names;

    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();

        juce::NamedValueSet attributes;
        attributes.setFromXmlAttributes (*element);

        names.clear();

        for (int i = 0; i < attributes.size(); ++i)
            names.push_back (attributes.getName (i).getCharPointer().getAddress()); // names are pooled

        std::sort (names.begin(), names.end());

        if (std::adjacent_find (names.begin(), names.end()) != names.end())
            return true;

        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }

    return false;
}

// Why the framework's XML reader must not see this text, or nullptr when it may. Linear in the
// text's length; reads up to the first zero byte, as the reader does.
const char* findUnsafeMarkup (std::string_view text)
{
    text = text.substr (0, text.find ('\0'));

    // Attributes named "base64:..." are decoded into a memory block of whatever size the text
    // claims, before any check of the plug-in's could run.
    if (text.find ("base64:") != std::string_view::npos)
        return "an attribute decoded as a memory block";

    int possibleElements = 0;

    for (auto i = text.find_first_of ("<&"); i != std::string_view::npos; i = text.find_first_of ("<&", i + 1))
    {
        const auto rest = text.substr (i);

        if (rest[0] == '&')
        {
            if (! isPlainReference (rest))
                return "an entity reference other than the predefined and numeric ones";

            continue;
        }

        const auto next = rest.size() > 1 ? rest[1] : '\0';

        // Declarations (a document type and its entities) let a document expand into itself.
        if (next == '!' && ! startsWith (rest, "<!--") && ! startsWith (rest, "<![CDATA["))
            return "a document type or entity declaration";

        // Every '<' that may open an element counts, wherever it stands: an upper bound of the
        // elements, and so of the nesting, that the reader can see.
        if (next != '/' && next != '!' && next != '?' && ++possibleElements > mostElementsInAState)
            return "more elements than a state holds";
    }

    if (hasInstructionPastTheProlog (text))
        return "a processing instruction inside the document";

    return nullptr;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateXml (const char* text, int sizeInBytes)
{
    if (sizeInBytes <= 0 || ! isWellFormedUtf8 ({ text, (size_t) sizeInBytes })
        || findUnsafeMarkup ({ text, (size_t) sizeInBytes }) != nullptr)
        return {};

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, sizeInBytes));

    if (xml != nullptr && repeatsAnAttribute (*xml))
        return {};

    return xml;
}

std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes)
{
    if (sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return {};

    const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

    if (length <= 0)
        return {};

    return parseStateXml (static_cast<const char*> (data) + 8, juce::jmin (sizeInBytes - 8, length));
}
} // namespace tarnwell::state

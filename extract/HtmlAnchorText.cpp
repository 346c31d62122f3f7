#include "HtmlAnchorText.h"

namespace velmora {
namespace {

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r';
}

} // namespace

void HtmlAnchorText::clear()
{
    m_text.clear();
    m_characters = 0;
    m_trailing = 0;
    m_space = false;
    m_full = false;
}

void HtmlAnchorText::append(std::string_view bytes)
{
    for (const char c : bytes) {
        if (m_full) {
            return;
        }
        if (c == '\0') {
            if (m_foreign) {
                append("\xEF\xBF\xBD");
            }
            continue;
        }
        if (isAsciiSpace(c)) {
            m_space = !m_text.empty();
            continue;
        }
        // A continuation byte belongs to the character before it (at most three do), so the
        // cut never splits a sequence.
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80 && !m_space && !m_text.empty()
            && m_trailing < 3) {
            ++m_trailing;
            m_text += c;
            continue;
        }
        if (m_space) {
            m_space = false;
            if (m_characters == kMaxCharacters) {
                m_full = true;
                return;
            }
            m_text += ' ';
            ++m_characters;
        }
        if (m_characters == kMaxCharacters) {
            m_full = true;
            return;
        }
        m_text += c;
        ++m_characters;
        m_trailing = 0;
    }
}

} // namespace velmora

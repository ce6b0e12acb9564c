// The job dialog's template as the shipped DLL carries it: RT_DIALOG 2000, English
// (United States), read record by record.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness/dist_dll.h"

namespace {

// One item of the template. The class is normalised by ClassName, and text may be "#n" when the
// record holds an ordinal.
struct Control {
    std::string cls, text;
    int id;
    short x, y, cx, cy;
    DWORD style;
};

// The font fields keep their defaults when the style lacks DS_SETFONT, since the template then has
// no such records.
struct Template {
    DWORD style = 0, exStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::string menu, cls, caption, fontName;
    WORD pointSize = 0;
    std::vector<Control> controls;
};

// Reads the records of a DLGTEMPLATE, keeping within `size` bytes.
class Reader {
public:
    Reader(const BYTE* data, size_t size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }

    template <typename T> T Get()
    {
        T value{};
        // A read past the end clears m_ok for good, returns zero and leaves the position alone, so
        // callers can read on and check ok() once at the end.
        if (m_pos + sizeof(T) > m_size) {
            m_ok = false;
            return value;
        }
        // Copied rather than cast, because a field may lie at an address unaligned for its type.
        std::memcpy(&value, m_data + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return value;
    }
    // Rounds the offset from the template's start up to a multiple of n: with n = 4, 10 becomes 12
    // and 12 stays.
    void AlignTo(size_t n) { m_pos = (m_pos + n - 1) / n * n; }
    void Skip(size_t n) { m_pos += n; }

    // A NUL-terminated UTF-16 string (ASCII here).
    std::string Text()
    {
        std::string out;
        // A failed Get yields 0, so a string without its terminator ends the loop too.
        for (WORD c = Get<WORD>(); m_ok && c != 0; c = Get<WORD>())
            out += static_cast<char>(c);
        return out;
    }
    // A string or 0xFFFF with an ordinal, given as "#n" (0: none).
    std::string TextOrOrdinal()
    {
        WORD first = Get<WORD>();
        // The words 0xFFFF, 0x0080 give "#128".
        if (first == 0xFFFF)
            return "#" + std::to_string(Get<WORD>());
        if (first == 0)
            return "";
        // The word was already the first character, so step back and let Text read it again.
        m_pos -= sizeof(WORD);
        return Text();
    }

private:
    const BYTE* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
};

// The predefined window classes that a template names by ordinal.
std::string ClassName(const std::string& cls)
{
    if (cls == "#128")
        return "BUTTON";
    if (cls == "#130")
        return "STATIC";
    // Window class names ignore case, so a class given by name is compared in capitals.
    std::string upper = cls;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper;
}

// Fields have to be read in exactly this order, one per statement, because each Get moves the
// position that the next one starts from. Returns false if any read ran past the end; the template
// is then only partly filled.
bool Parse(const BYTE* data, size_t size, Template* t)
{
    Reader r(data, size);
    t->style = r.Get<DWORD>();
    t->exStyle = r.Get<DWORD>();
    WORD count = r.Get<WORD>();
    t->x = r.Get<short>();
    t->y = r.Get<short>();
    t->cx = r.Get<short>();
    t->cy = r.Get<short>();
    t->menu = r.TextOrOrdinal();
    t->cls = r.TextOrOrdinal();
    t->caption = r.Text();
    // Without this style bit the size and font name are absent, and reading them would consume
    // bytes of the first control.
    if (t->style & DS_SETFONT) {
        t->pointSize = r.Get<WORD>();
        t->fontName = r.Text();
    }
    for (WORD i = 0; i < count && r.ok(); ++i) {
        // Each item record starts on a DWORD boundary, while the strings and creation data before
        // it may end on any word.
        r.AlignTo(4);
        Control c;
        c.style = r.Get<DWORD>();
        r.Get<DWORD>();  // extended style
        c.x = r.Get<short>();
        c.y = r.Get<short>();
        c.cx = r.Get<short>();
        c.cy = r.Get<short>();
        // Through short, the stored word 0xFFFF becomes -1, the id that the fixed labels have in
        // the expected table.
        c.id = static_cast<short>(r.Get<WORD>());
        c.cls = ClassName(r.TextOrOrdinal());
        c.text = r.TextOrOrdinal();
        // The inner Get takes the length word first; Skip then moves that many bytes beyond it,
        // none for a length of 0.
        r.Skip(r.Get<WORD>());  // creation data
        t->controls.push_back(c);
    }
    return r.ok();
}

TEST(DialogTemplate, IsTheWriterDialogWithItsTenControls)
{
    DistDll dll;
    ASSERT_NE(dll.module(), nullptr);
    HRSRC found = FindResourceExA(dll.module(), MAKEINTRESOURCEA(5) /* RT_DIALOG */, MAKEINTRESOURCEA(2000),
                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    ASSERT_NE(found, nullptr) << "no English (United States) dialog 2000";
    // This points into the loaded module, so it is valid only while dll lives and needs no
    // freeing.
    const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(dll.module(), found)));
    Template t;
    ASSERT_TRUE(Parse(data, SizeofResource(dll.module(), found), &t)) << "the template runs past its resource";

    EXPECT_EQ(t.style, 0x80C800C0u);
    EXPECT_EQ(t.style & WS_VISIBLE, 0u);
    EXPECT_EQ(t.cx, 269);
    EXPECT_EQ(t.cy, 91);
    EXPECT_EQ(t.menu, "");
    EXPECT_EQ(t.cls, "");
    EXPECT_EQ(t.caption, "Writer Dialog");
    EXPECT_EQ(t.pointSize, 10);
    EXPECT_EQ(t.fontName, "System");

    // Listed in template order, as the loop below pairs controls by index.
    const Control expected[] = {
        {"STATIC", "Filename : ", -1, 7, 7, 40, 12, 0x50020200},
        {"STATIC", "", 1009, 47, 7, 215, 12, 0x50020200},
        {"STATIC", "Total Length (byte) : ", -1, 7, 22, 70, 12, 0x50020200},
        {"STATIC", "", 1010, 77, 22, 185, 12, 0x50020200},
        {"STATIC", "Transfered (byte) : ", -1, 7, 37, 65, 12, 0x50020200},
        {"STATIC", "", 1011, 72, 37, 65, 12, 0x50020200},
        {"STATIC", "Remain (byte) : ", -1, 137, 37, 55, 12, 0x50020200},
        {"STATIC", "", 1012, 192, 37, 70, 12, 0x50020200},
        {"MSCTLS_PROGRESS32", "Progress1", 1013, 7, 52, 255, 15, 0x50000001},
        {"BUTTON", "Cancel", IDCANCEL, 115, 72, 44, 12, 0x50010000},
    };
    // Has to stop the test on a mismatch, or the loop could index past the end of expected.
    ASSERT_EQ(t.controls.size(), std::size(expected));
    for (size_t i = 0; i < t.controls.size(); ++i) {
        const Control& got = t.controls[i];
        const Control& want = expected[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " \"" + want.text + "\"");
        EXPECT_EQ(got.cls, want.cls);
        EXPECT_EQ(got.text, want.text);
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ((std::vector<short>{got.x, got.y, got.cx, got.cy}),
                  (std::vector<short>{want.x, want.y, want.cx, want.cy}));
        EXPECT_EQ(got.style, want.style) << std::hex << got.style;
    }
}

}  // namespace

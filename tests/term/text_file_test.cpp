// Line reads from text files: a line keeps its LF, one longer than the
// caller's room comes in pieces, and neither a buffer-full of the file
// nor a NUL byte ends a line early.
#include <string>
#include <vector>

#include "term/text_file.h"
#include "term_test.h"

namespace {

class TextFileTest : public TermTest {};

std::vector<std::string> lines_of(const std::string& path, int size) {
    TextFile f;
    std::vector<std::string> lines;
    if (!text_open(&f, path.c_str())) return lines;
    std::vector<char> out(static_cast<size_t>(size) + 1, '#');
    while (text_gets(&f, out.data(), size)) lines.emplace_back(out.data());
    text_close(&f);
    return lines;
}

TEST_F(TextFileTest, LinesComeWholeOrInPiecesOfTheCallersRoom) {
    const std::string dir = make_temp_dir();
    // Lines of every length around the room of 10 and around the ends of
    // the file's buffer-fulls.
    std::string text;
    std::vector<std::string> want10, want_all;
    for (int len = 0; text.size() < 20000; len = (len + 1) % 23) {
        const std::string line = std::string(static_cast<size_t>(len), static_cast<char>('a' + len % 26)) + "\n";
        text += line;
        want_all.push_back(line);
        for (size_t at = 0; at < line.size(); at += 9) want10.push_back(line.substr(at, 9));
    }
    text += "no end";
    want_all.push_back("no end");
    want10.push_back("no end");
    write_file(dir + "/T.TXT", text);
    EXPECT_EQ(lines_of(dir + "/T.TXT", 10), want10);
    EXPECT_EQ(lines_of(dir + "/T.TXT", 300), want_all);

    // A NUL byte is read like any other: the line reads short as a string.
    write_file(dir + "/N.TXT", std::string("ab\0cd\nef\n", 9));
    EXPECT_EQ(lines_of(dir + "/N.TXT", 300), (std::vector<std::string>{"ab", "ef\n"}));
}

}  // namespace

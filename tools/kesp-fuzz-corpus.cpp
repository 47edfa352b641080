// kesp-fuzz-corpus: writes the seed inputs of every fuzz target, taken
// from the sample boards, one directory per target.
//
//   kesp-fuzz-corpus DIR
//
// The fuzzers start from real files rather than from nothing, so each run
// reaches the deep paths of its reader within seconds.  The boards are
// built for one fixed day, so the same tool writes the same corpus.
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "board/board.h"

namespace {

std::string bytes_of(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }

std::string crlf_lines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\r\n";
    return s;
}

struct Seed {
    std::string target;
    std::string name;
    std::string bytes;
};

// The contact target gives CONTACT.NET and CALLOUT.NET the same bytes, so
// its seeds are each of the two files alone.
std::vector<Seed> seeds() {
    const LocalTime today{2026, 12, 22, 14, 0, 0, 2, 355};
    const Board demo = demo_board(today);
    const Board wwiv5 = wwiv5_board(today);
    const Board plain = default_board();
    const BoardNetwork& net = demo.networks.at(0);
    std::vector<Seed> s;

    s.push_back({"bulletin_list", "demo", bytes_of(encode_bulletins(demo.bulletins))});
    s.push_back({"bulletin_list", "two_slots", bytes_of(encode_bulletins(demo.bulletins)).substr(0, 320)});

    s.push_back({"callout", "demo", net.callout.value_or("")});
    s.push_back({"callout", "rules", "@1 & \"pw\" - = (2 )5\r\n@2 + ~ (22 )3\r\n@65535 !\r\n"});

    s.push_back({"chat", "hello", std::string("\x50") + "Hello there, how are you doing today?\r\x08\x08ok\r" +
                                      std::string("\0D", 2)});
    s.push_back({"chat", "narrow", std::string("\x08") + "a long word that wraps and wraps\r"});

    s.push_back({"config_json", "wwiv5", config_json_text(wwiv5)});
    s.push_back({"config_json", "plain", config_json_text(plain)});

    s.push_back({"contact", "demo", bytes_of(encode_contacts(net.contacts.value_or(std::vector<ContactRec>{})))});
    s.push_back({"contact", "callout", net.callout.value_or("")});

    s.push_back({"drop_file", "dos", encode_drop(demo)});
    s.push_back({"drop_file", "wwiv5", encode_drop(wwiv5)});

    s.push_back({"event_config", "demo", crlf_lines(demo.kesp_cfg)});
    s.push_back({"event_config", "plain", crlf_lines(plain.kesp_cfg)});

    // Byte 0 of a news seed is the mode: ANSI, last visit, the answers.
    s.push_back({"news", "demo_ansi", std::string("\x01") + demo.news.value_or("")});
    s.push_back({"news", "demo_never_quit", std::string("\x0e") + demo.news.value_or("")});

    // Bytes 0-1 the user count, 2 the switches and day, 3 the month.
    const std::string users = bytes_of(encode_users(demo));
    const unsigned count = static_cast<unsigned>(demo.users.size() - 1);
    s.push_back({"tally", "demo", std::string{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8),
                                              static_cast<char>(21 << 2 | 3), static_cast<char>(11)} + users});
    s.push_back({"tally", "wwiv5", std::string{static_cast<char>(count & 0xFF), static_cast<char>(count >> 8),
                                               static_cast<char>(21 << 2), static_cast<char>(11)} +
                                       bytes_of(encode_users(wwiv5))});

    // Byte 0 the width, 1 the mode bits, then the text.
    s.push_back({"word_wrap", "news", std::string("\x4e\x00", 2) + demo.news.value_or("").substr(0, 600)});
    s.push_back({"word_wrap", "centred_line", std::string("\x26\x05\x02", 3) + "\x03" "5Welcome to the board!"});

    s.push_back({"zlog", "demo", bytes_of(encode_zlog(demo.zlog))});
    s.push_back({"zlog", "short", bytes_of(encode_zlog(demo.zlog)).substr(0, 50)});
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: kesp-fuzz-corpus DIR\n");
        return 2;
    }
    const std::string root = argv[1];
    std::error_code ec;
    std::filesystem::create_directory(root, ec);
    for (const Seed& seed : seeds()) {
        const std::string dir = root + "/" + seed.target;
        std::filesystem::create_directory(dir, ec);
        const std::string path = dir + "/" + seed.name;
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f || std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), f) != seed.bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "kesp-fuzz-corpus: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

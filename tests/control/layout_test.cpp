// The host's layouts written out by hand, byte by byte, rather than through
// the board builder: every drop-file line and every CONFIG.DAT, STATUS.DAT
// and NETWORKS.DAT offset gets a value of its own, so a field read from the
// wrong line or offset cannot pass by matching a neighbour's value.
#include <cstring>
#include <string>

#include "board/call_info.h"
#include "board/host_files.h"
#include "board/host_load.h"
#include "control_test.h"

namespace {

// Places known bytes in a drop file, in raw images or in a network file, runs the door's own
// readers over them, and compares what those readers leave in global structures. The drop-file and
// network tests go through files on disk. The config and status tests write straight into the
// structure's raw member and call its decode function. Expected offsets are plain numbers here,
// shared with no decoder, so moving an offset in a decoder makes a test fail instead of carrying
// the test along.
class LayoutTest : public ControlTest {};

// Stores the low byte first whatever the machine's own byte order: 0x0954 at 954 becomes 0x54 at
// 954 and 0x09 at 955.
void put16(unsigned char* raw, size_t at, uint16_t v) {
    raw[at] = static_cast<unsigned char>(v);
    raw[at + 1] = static_cast<unsigned char>(v >> 8);
}

// The extra byte copied is the terminating zero, so an eight-character date takes nine bytes.
void put_str(unsigned char* raw, size_t at, const char* text) { std::memcpy(raw + at, text, std::strlen(text) + 1); }

TEST_F(LayoutTest, EveryDropFileLineLandsInItsOwnField) {
    // Unused lines hold values no field may show.
    const char* lines[32] = {
        "101",    "HANDLE TWO", "9003", "9004",    "9005",      "9006",   "9007",     "9008",
        "109",    "110",        "9011", "112",     "9013",      "114",    "115",      "116.5",
        "g17/",   "d18/",       "log19", "9020",   "121",       "Board Twenty-Two", "Sysop Twenty-Three", "124",
        "125",    "9026",       "9027", "9028",    "9029",      "7E2",    "131",      "9032",
    };
    std::string bytes;
    for (const char* l : lines) bytes += std::string(l) + "\r\n";
    write_file(path("DROP.TXT"), bytes);
    // Stops the test on a failed read, since call_info would then say nothing about the line
    // order.
    ASSERT_EQ(0, read_drop_file(path("DROP.TXT").c_str()));

    const CallInfo& c = call_info;
    EXPECT_EQ(101, c.user_number);
    EXPECT_STREQ("HANDLE TWO", c.handle);
    EXPECT_EQ(109, c.screen_width);
    EXPECT_EQ(110, c.screen_lines);
    // The flags are expected to keep the number as read, 112 here, and not be reduced to 0 or 1.
    EXPECT_EQ(112, c.is_sysop);
    EXPECT_EQ(114, c.ansi);
    EXPECT_EQ(115, c.remote);
    EXPECT_DOUBLE_EQ(116.5, c.seconds_left);
    EXPECT_STREQ("g17/", c.gfiles_dir);
    EXPECT_STREQ("d18/", c.data_dir);
    EXPECT_STREQ("g17/log19", c.sysop_log_path);
    EXPECT_EQ(121, c.com_port);
    EXPECT_STREQ("Board Twenty-Two", c.bbs_name);
    EXPECT_STREQ("Sysop Twenty-Three", c.sysop_name);
    EXPECT_EQ(124, c.logon_time);
    EXPECT_EQ(125, c.seconds_on);
    EXPECT_STREQ("7E2", c.com_params);
    EXPECT_EQ(131u, c.com_speed);
}

TEST_F(LayoutTest, ConfigImageFieldsSitAtTheirOffsets) {
    HostConfig& c = host_config;
    // Clears the decoded fields along with the raw image, so a value checked below can only come
    // from decode_host_config.
    std::memset(&c, 0, sizeof c);
    put_str(c.raw, 204, "D:\\BBS\\DATA\\");
    put_str(c.raw, 772, "System Name At 772");
    put_str(c.raw, 836, "Sysop Name At 836");
    // The hex digits spell the decimal offset. The words at 982, 984 and 986 touch, so a read one
    // byte late, at 983, would give 0x8409 and match nothing.
    put16(c.raw, 954, 0x0954);
    put16(c.raw, 976, 0x0976);
    put16(c.raw, 982, 0x0982);
    put16(c.raw, 984, 0x0984);
    put16(c.raw, 986, 0x0986);
    put16(c.raw, 4702, 0x4702);
    put16(c.raw, 4704, 0x4704);
    decode_host_config();

    EXPECT_STREQ("D:\\BBS\\DATA\\", c.data_dir);
    EXPECT_STREQ("System Name At 772", c.system_name);
    EXPECT_STREQ("Sysop Name At 836", c.sysop_name);
    EXPECT_EQ(0x0954, c.node_number);
    EXPECT_EQ(0x0976, c.max_users);
    EXPECT_EQ(0x0982, c.chat_start);
    EXPECT_EQ(0x0984, c.chat_end);
    EXPECT_EQ(0x0986, c.event_time);
    EXPECT_EQ(0x4702, c.net_only_start);
    EXPECT_EQ(0x4704, c.net_only_end);
}

TEST_F(LayoutTest, StatusImageFieldsSitAtTheirOffsets) {
    HostStatus& s = host_status;
    std::memset(&s, 0, sizeof s);
    put_str(s.raw, 0, "01/02/03");
    put_str(s.raw, 9, "04/05/06");
    put_str(s.raw, 53, "07/08/09");
    // Pairs an offset with a pointer to the member it should fill, so one table drives both the
    // writing and the checking.
    struct Field {
        size_t offset;
        const uint16_t HostStatus::*field;
    } fields[] = {
        {71, &HostStatus::user_count},     {75, &HostStatus::calls_today},   {77, &HostStatus::posts_today},
        {79, &HostStatus::email_today},    {81, &HostStatus::feedback_today}, {83, &HostStatus::uploads_today},
        {85, &HostStatus::active_minutes_today}, {100, &HostStatus::host_version}, {102, &HostStatus::net_version},
    };
    // The value follows from the offset: user_count at 71 gets 0x8047, stored as 0x47 then 0x80.
    for (const Field& f : fields) put16(s.raw, f.offset, static_cast<uint16_t>(0x8000 + f.offset));
    // caller_number: four bytes, little-endian.
    s.raw[94] = 0x44;
    // With four different bytes a wrong order shows: read from the high end first, the number
    // would be 0x44332211.
    s.raw[95] = 0x33;
    s.raw[96] = 0x22;
    s.raw[97] = 0x11;
    decode_host_status();

    EXPECT_STREQ("01/02/03", s.date_today);
    EXPECT_STREQ("04/05/06", s.last_active_date);
    EXPECT_STREQ("07/08/09", s.gfiles_date);
    for (const Field& f : fields) EXPECT_EQ(0x8000 + f.offset, s.*f.field) << "offset " << f.offset;
    EXPECT_EQ(0x11223344u, s.caller_number);
}

TEST_F(LayoutTest, NetworkRecordsAreReadByTheirOffsets) {
    // Two records; the bytes the door does not use are filled with noise.
    std::string file(200, '\xEE');
    // Fills one 100-byte record: name at 1 to 16, directory at 17 to 85, node at 86 and 87. Byte 0
    // and bytes 88 to 99 keep the noise.
    auto record = [&](size_t at, const char* name16, const char* dir, uint16_t node) {
        std::memcpy(&file[at + 1], name16, 16);
        std::memset(&file[at + 17], 0, 69);
        std::memcpy(&file[at + 17], dir, std::strlen(dir));
        file[at + 86] = static_cast<char>(node & 0xFF);
        file[at + 87] = static_cast<char>(node >> 8);
    };
    // The name is expected to end at the space, giving "FIRSTnet". The written-out zero makes the
    // literal the full 16 bytes that record copies.
    record(0, "FIRSTnet second\0", "nets/first/", 0x1234);
    // This name fills all 16 bytes with no terminating zero, and the directory follows at once. A
    // reader that looked for a zero would run on into "nets".
    record(100, "SIXTEEN-CHARS-XY", "nets\\two\\", 0x0056);

    Board b = default_board();
    put_u16(b.status, ST_NET_VERSION, 38);
    b.files.push_back({"data/NETWORKS.DAT", file});
    enter(b);
    ASSERT_EQ(0, read_drop_file("CHAIN.TXT"));
    load_host_files();

    // Two hundred bytes make two records. The assertion also guards the indexing of networks
    // below.
    ASSERT_EQ(2, network_count);
    EXPECT_STREQ("FIRSTnet", networks[0].name);
    EXPECT_STREQ("nets/first/", networks[0].directory);
    EXPECT_EQ(0x1234, networks[0].node_number);
    EXPECT_STREQ("SIXTEEN-CHARS-XY", networks[1].name);
    EXPECT_STREQ("nets\\two\\", networks[1].directory);
    EXPECT_EQ(0x0056, networks[1].node_number);
    // After loading, the current node is the first record's, not the last one read.
    EXPECT_EQ(0x1234, current_node);
}

}  // namespace

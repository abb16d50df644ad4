// --send against a stand-in calculator at the emulator's end of
// libticables' virtual cable, written to the link protocol here: it accepts,
// refuses with EXIT, has no memory, answers late or not at all; and the
// refusals that come before any cable is used.
#include <gtest/gtest.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <cstring>
#include <ostream>
#include <thread>

// C++ has no restrict keyword, so the C headers would not parse. The macro is removed right after
// them to keep it out of the headers that follow.
#define restrict __restrict // the libticables headers are C99
#include <ticables.h>
#undef restrict

#include "calcfile/calc_file.h"
#include "grey_window_fixture.h"
#include "test_support.h"

namespace {

// The command is the second byte of a packet's four-byte header. receive() reads data after the
// header for VAR, XDP, SKP and RTS, and for no other command.
constexpr std::uint8_t cmd_var = 0x06, cmd_cts = 0x09, cmd_xdp = 0x15, cmd_skp = 0x36, cmd_ack = 0x56,
                       cmd_eot = 0x92, cmd_rts = 0xC9;
// Sent as the single data byte of an SKP packet, to say why the variable is turned down.
constexpr std::uint8_t reject_exit = 0x01, reject_skip = 0x02, reject_memory = 0x03;

key_t cable_key() { return ftok("/tmp", 0x1234); }

// A segment left by a run that was killed, or bytes left in the pipes by
// another test (whose fds a child may still hold), would reach this one:
// each test starts on a new cable.
void remove_stale_cable() {
    // Size 0 without IPC_CREAT looks up an existing segment and creates none; -1 means there is
    // nothing to remove.
    const int id = shmget(cable_key(), 0, 0);
    if (id != -1) shmctl(id, IPC_RMID, nullptr);
    // A pipe that is not there is no error, as remove then just returns false.
    std::filesystem::remove("/tmp/.vlc_0_1");
    std::filesystem::remove("/tmp/.vlc_1_0");
}

// silent reads the first offer and stops. late ignores the first offer, then goes on like accept
// with the second.
enum class Answer { accept, refuse_exit, skip, out_of_memory, silent, late };

// data is held without its checksum, and stays empty for commands that carry none.
struct Packet {
    std::uint8_t machine = 0, command = 0;
    std::vector<std::uint8_t> data;
};

// The calculator's end. What it was sent is kept for the test to check.
class StandIn {
  public:
    // Stale cables go first, so that the end opened here belongs to a new one. The machine byte
    // chosen here goes out in every packet and also decides which header answer_one() waits for.
    explicit StandIn(bool ti86) : self_(ti86 ? 0x86 : 0x85) {
        remove_stale_cable();
        ticables_library_init();
        cable_ = ticables_handle_new(CABLE_TIE, PORT_1);
        // The unit is a tenth of a second, so a read gives up after 10 seconds, well past the 3 to
        // 5 seconds that the tests tell the program to wait.
        ticables_options_set_timeout(cable_, 100);
        open_ = cable_ != nullptr && ticables_cable_open(cable_) == 0;
    }
    // The thread uses the cable, so it is joined before the cable is closed. The handle is then
    // deleted and the library shut down before the segment and pipes are removed for the next
    // test.
    ~StandIn() {
        if (thread_.joinable()) thread_.join();
        if (open_) ticables_cable_close(cable_);
        if (cable_) ticables_handle_del(cable_);
        ticables_library_exit();
        remove_stale_cable();
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    bool open() const { return open_; }

    // Answers `count` variables as told, on a thread of its own.
    void serve(Answer answer, int count = 1) {
        // The thread works on this object and fills its public fields without a lock. They may be
        // read once finish() has joined it.
        thread_ = std::thread([this, answer, count] {
            if (!wait_for_the_other_end()) return;
            // A false answer ends the service, so after a failure or a silent answer the remaining
            // variables are not served.
            for (int i = 0; i < count; ++i)
                if (!answer_one(answer)) return;
        });
    }
    // Call this before checking what arrived. A second join is skipped, so the destructor can
    // follow it.
    void finish() {
        if (thread_.joinable()) thread_.join();
    }

    // Names and types are recorded as soon as a header is read, even if the variable is then
    // refused. An index therefore matches one in data only while everything is accepted.
    std::vector<std::string> names;
    std::vector<std::uint8_t> types;
    std::vector<std::vector<std::uint8_t>> data; // each XDP acknowledged
    int end_of_transmissions = 0;
    std::string trouble; // what went wrong on this side
    // Each packet as command/length in decimal: an ACK of length 0 adds "86/0 ".
    std::string log;

  private:
    // The cable passes nothing until both ends are open; the count of ends
    // is the segment's first int.
    bool wait_for_the_other_end() {
        const int id = shmget(cable_key(), 0, 0);
        // The comma stores the reason first and then returns false. The other failure returns here
        // work the same way.
        if (id == -1) return trouble = "no segment", false;
        const int* ends = static_cast<const int*>(shmat(id, nullptr, SHM_RDONLY));
        if (ends == reinterpret_cast<const int*>(-1)) return trouble = "no attach", false;
        bool both = false;
        // At most 1000 looks 10 ms apart, so the program has about 10 seconds to start and open
        // its end.
        for (int i = 0; i < 1000 && !both; ++i) {
            both = *ends >= 2;
            if (!both) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        shmdt(ends);
        if (!both) trouble = "the program never opened its end";
        return both;
    }

    // Reads one packet whole, with its checksum where it has one, so that the next call starts at
    // a header. On failure it returns false and leaves the reason in trouble.
    bool receive(Packet& p) {
        std::uint8_t head[4];
        if (ticables_cable_recv(cable_, head, 4) != 0) return trouble = "nothing came", false;
        p.machine = head[0];
        p.command = head[1];
        // The low byte comes first: 0x05 then 0x01 gives 5 + 256 = 261.
        const std::size_t length = head[2] | (head[3] << 8);
        p.data.clear();
        log += std::to_string(p.command) + "/" + std::to_string(length) + " ";
        // The decision rests on the command and not on the length, so a length given in any other
        // packet is logged but nothing is read for it.
        if (p.command == cmd_var || p.command == cmd_xdp || p.command == cmd_skp || p.command == cmd_rts) {
            // Two more bytes for the checksum, which follows the data low byte first.
            p.data.resize(length + 2);
            if (ticables_cable_recv(cable_, p.data.data(), static_cast<uint32_t>(p.data.size())) != 0)
                return trouble = "a packet cut short", false;
            // The checksum is the sum of the data bytes alone, kept to 16 bits; the header is not
            // counted.
            unsigned sum = 0;
            for (std::size_t i = 0; i < length; ++i) sum += p.data[i];
            if ((sum & 0xFFFF) != unsigned(p.data[length] | (p.data[length + 1] << 8)))
                return trouble = "a bad checksum", false;
            // Drops the checksum, so that the data can be compared directly with what was read
            // from the file.
            p.data.resize(length);
        }
        return true;
    }
    // The length's high byte is fixed at 0, so data must stay under 256 bytes; the longest sent
    // here is one. A TI-85 refusal with EXIT goes out as 85 36 01 00 01 01 00: header, code,
    // checksum. Without data the four header bytes are the whole packet.
    bool send(std::uint8_t command, const std::vector<std::uint8_t>& data = {}) {
        std::vector<std::uint8_t> bytes{self_, command, static_cast<std::uint8_t>(data.size()), 0};
        if (!data.empty()) {
            bytes.insert(bytes.end(), data.begin(), data.end());
            unsigned sum = 0;
            for (std::uint8_t b : data) sum += b;
            bytes.push_back(static_cast<std::uint8_t>(sum & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(sum >> 8));
        }
        return ticables_cable_send(cable_, bytes.data(), static_cast<uint32_t>(bytes.size())) == 0;
    }
    bool expect(std::uint8_t command) {
        Packet p;
        if (!receive(p)) return false;
        if (p.command != command) return trouble = "unexpected command " + std::to_string(p.command), false;
        return true;
    }

    // Plays one variable's exchange from the header to the end of transmission. It returns true
    // only if every step went as expected, which lets serve() go on to the next variable.
    bool answer_one(Answer answer) {
        Packet header;
        if (!receive(header)) return false;
        // The program opens with RTS towards a TI-86 and with VAR towards a TI-85.
        const std::uint8_t wanted = self_ == 0x86 ? cmd_rts : cmd_var;
        if (header.command != wanted) return trouble = "no variable header", false;
        if (answer == Answer::silent) return false;
        if (answer == Answer::late) {
            // Not in receive mode for the first offer: it goes unanswered.
            if (!receive(header) || header.command != wanted) return trouble = "no second offer", false;
        }
        // The type is at offset 2, the length of the name at 3, and the name starts at 4. For PIC
        // the length is 3 and the name fills offsets 4 to 6.
        if (header.data.size() < 4) return trouble = "a short header", false;
        names.emplace_back(header.data.begin() + 4, header.data.begin() + 4 + header.data[3]);
        types.push_back(header.data[2]);
        // This acknowledges the header packet and accepts nothing yet. The verdict follows as SKP
        // or CTS.
        if (!send(cmd_ack)) return false;
        if (answer == Answer::refuse_exit || answer == Answer::out_of_memory || answer == Answer::skip) {
            const std::uint8_t code = answer == Answer::refuse_exit ? reject_exit
                                      : answer == Answer::skip      ? reject_skip
                                                                    : reject_memory;
            if (!send(cmd_skp, {code}) || !expect(cmd_ack)) return false;
            // After a skip the TI-85's link closes with an EOT, which it acknowledges.
            if (answer != Answer::skip || self_ == 0x86) return true;
            return expect(cmd_eot) && send(cmd_ack);
        }
        // CTS invites the data. The program acknowledges it before it sends the XDP packet.
        if (!send(cmd_cts) || !expect(cmd_ack)) return false;
        Packet xdp;
        if (!receive(xdp) || xdp.command != cmd_xdp) return trouble = "no data", false;
        data.push_back(xdp.data);
        if (!send(cmd_ack) || !expect(cmd_eot)) return false;
        ++end_of_transmissions;
        // The TI-85's EOT is acknowledged; the TI-86's needs none.
        return self_ == 0x86 || send(cmd_ack);
    }

    std::uint8_t self_;
    CableHandle* cable_ = nullptr;
    bool open_ = false;
    std::thread thread_;
};

// Greys that vary from pixel to pixel and stay within 0 to 7. Integer division makes the steps
// uneven: the first seven pixels are 0, 1, 2, 4, 5, 7, 0.
test::GreyPixels pattern() {
    test::GreyPixels p;
    for (std::size_t i = 0; i < p.level.size(); ++i) p.level[i] = static_cast<std::uint8_t>((i * 7 / 5) % 8);
    return p;
}

std::filesystem::path write_kind(const test::TempDir& dir, CalcKind kind, const std::string& name) {
    const auto path = dir / (name + extension_of(kind));
    test::write_file(path, encode_calc_file(kind, name, pattern().window()));
    return path;
}

struct SendCase {
    const char* what;
    CalcKind kind;
    Answer answer;
    int exit_code;
    const char* said; // in the output
};

// GoogleTest finds this overload by the argument's type and prints the row's description in place
// of its raw bytes.
void PrintTo(const SendCase& c, std::ostream* out) { *out << c.what; }

class LinkSend : public testing::TestWithParam<SendCase> {};

TEST_P(LinkSend, TheCalculatorsAnswerDecidesTheOutcome) {
    const SendCase& c = GetParam();
    test::TempDir dir;
    const auto file = write_kind(dir, c.kind, "PIC");
    StandIn calculator(calculator_of(c.kind) == Calculator::ti86);
    ASSERT_TRUE(calculator.open());
    calculator.serve(c.answer);
    const auto r = test::run_tintcrop({"--send", "tilem", "--send-wait", "3", file.string()});
    // Joins the thread, so that trouble, log and the received data are complete before they are
    // read.
    calculator.finish();
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what << "\n"
                                        << r.out << r.err << calculator.trouble << calculator.log;
    EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.what << "\n" << r.out << r.err;
    const bool accepted = c.answer == Answer::accept || c.answer == Answer::late;
    // The line has to appear for an accepted variable and be absent otherwise, so a refusal can't
    // be reported as sent.
    EXPECT_EQ(r.out.find("Sent ") != std::string::npos, accepted) << r.out;
    if (!accepted) return;
    // All of the variable's data came over, as our reader takes it from the file.
    const CalcReadResult read = read_calc_file(file.string());
    // Stops the test here if nothing arrived, since the lines below index the first element.
    ASSERT_EQ(calculator.data.size(), 1u) << calculator.trouble;
    EXPECT_EQ(calculator.data[0], read.file.data);
    EXPECT_EQ(calculator.names[0], "PIC");
    EXPECT_EQ(calculator.types[0], read.file.type);
    EXPECT_EQ(calculator.end_of_transmissions, 1);
}

// The exit codes tell the outcomes apart: 0 sent, 5 refused or skipped on the calculator, 6 out of
// memory, 7 no answer. The wait in the no-answer message is the 3 given to --send-wait.
INSTANTIATE_TEST_SUITE_P(
    , LinkSend,
    testing::Values(
        SendCase{"accepted", CalcKind::string85, Answer::accept, 0, "Put the TI-85 in receive mode"},
        SendCase{"in receive mode only for the second offer", CalcKind::pic85, Answer::late, 0, "Sent "},
        SendCase{"refused with EXIT", CalcKind::string85, Answer::refuse_exit, 5,
                 "refused on the calculator"},
        SendCase{"skipped (a name clash, Skip chosen)", CalcKind::string85, Answer::skip, 5,
                 "skipped on the calculator"},
        SendCase{"a TI-86 skip", CalcKind::string86, Answer::skip, 5, "skipped"},
        SendCase{"out of memory", CalcKind::string85, Answer::out_of_memory, 6, "out of memory"},
        SendCase{"no answer", CalcKind::string85, Answer::silent, 7, "did not answer within 3 seconds"},
        SendCase{"a TI-86 string", CalcKind::string86, Answer::accept, 0, "to the TI-86"},
        SendCase{"a TI-86 PIC refused", CalcKind::pic86, Answer::refuse_exit, 5, "refused"}));

TEST(LinkSendRuns, AConversionIsSentOnceWrittenAndABatchFileByFile) {
    test::TempDir dir;
    const std::string picture = (test::source_dir() / "samples/logo.pcx").string();
    {
        StandIn calculator(false);
        ASSERT_TRUE(calculator.open());
        calculator.serve(Answer::accept);
        const auto r = test::run_tintcrop(
            {"--keys", "enter", "--send", "tilem:2", picture, (dir / "ONE.85i").string(), "ONE"});
        calculator.finish();
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err << calculator.trouble;
        EXPECT_LT(r.out.find("Wrote "), r.out.find("Sent "));
        ASSERT_EQ(calculator.data.size(), 1u);
        EXPECT_EQ(calculator.data[0], read_calc_file((dir / "ONE.85i").string()).file.data);
    }
    {
        std::filesystem::create_directory(dir / "out");
        StandIn calculator(true);
        ASSERT_TRUE(calculator.open());
        // Two variables over one opened cable, one for each picture of the batch.
        calculator.serve(Answer::accept, 2);
        const std::string rose = (test::source_dir() / "samples/rose.pcx").string();
        const auto r = test::run_tintcrop(
            {"--batch", (dir / "out").string(), "--calc", "ti86", "--send", "tilem", picture, rose});
        calculator.finish();
        ASSERT_EQ(r.exit_code, 0) << r.out << r.err << calculator.trouble;
        // The variables arrive in the order of the arguments, each named after its picture.
        EXPECT_EQ(calculator.names, (std::vector<std::string>{"logo", "rose"}));
        EXPECT_TRUE(std::filesystem::exists(dir / "out/rose.86S"));
    }
}

// A TI-85 string offered to a calculator plugged in but not in receive mode,
// the usual first minute of a send.
class LinkUnanswered : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(calculator.open());
        // The first header is read and left unanswered. The cable stays open, so the program meets
        // a connected calculator that says nothing.
        calculator.serve(Answer::silent);
    }
    void TearDown() override { calculator.finish(); }
    test::TempDir dir;
    // Uses dir in its initialiser, so it has to be declared after it.
    std::filesystem::path file = write_kind(dir, CalcKind::string85, "PIC");
    StandIn calculator{false};
};

TEST_F(LinkUnanswered, CtrlCEndsTheWaitWithItsOwnCode) {
    // timeout sends SIGINT after 2 seconds. With --preserve-status it returns the program's own
    // exit code instead of its 124.
    const auto r = test::run("timeout", {"timeout", "--preserve-status", "-s", "INT", "2",
                                         test::tintcrop_binary(), "--send", "tilem", file.string()});
    EXPECT_EQ(r.exit_code, 8) << r.out << r.err;
    EXPECT_NE(r.err.find("interrupted"), std::string::npos) << r.err;
}

// The program sleeps through the wait rather than spinning on the cable.
TEST_F(LinkUnanswered, TheWaitTakesLittleCpu) {
    const auto r = test::run_tintcrop({"--send", "tilem", "--send-wait", "5", file.string()});
    ASSERT_EQ(r.exit_code, 7) << r.out << r.err;
    EXPECT_LE(r.cpu_seconds, 0.5) << "a tenth of the 5 s wait at most";
}

// Refused before any cable is touched, or where no cable answers.
TEST(LinkSendRefusals, NamesFilesAndCables) {
    test::TempDir dir;
    // With no segment left, the last tilem row finds nobody at the other end and gets its "no
    // emulator" answer.
    remove_stale_cable();
    const auto good = write_kind(dir, CalcKind::string85, "PIC");
    auto damaged_bytes = test::read_file(good);
    // One bit is flipped after encoding, so the checksum stored in the file no longer fits its
    // content.
    damaged_bytes[500] ^= 0x10;
    test::write_file(dir / "BAD.85S", damaged_bytes);
    // The file has a name on disk but the variable inside it has none, and that is what the row
    // expects to be refused.
    test::write_file(dir / "NONAME.85i", encode_calc_file(CalcKind::pic85, "", pattern().window()));
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        const char* said;
    };
    // Exit code 255 stands for arguments that do not fit, 1 for a file that can't be sent and 9
    // for a cable that does not answer. The row with a good and a damaged file shows that both are
    // checked before the first is sent.
    const Case cases[] = {
        {{"--send", "serial", good.string()}, 255, "give silverlink"},
        {{"--send", "graylink:9", good.string()}, 255, "PORT 1 to 4"},
        {{"--send", "silverlink:2", good.string()}, 255, "silverlink takes none"},
        {{"--send", "tilem", "--send-wait", "0", good.string()}, 255, "from 1 to 3600"},
        {{"--send", "tilem", (dir / "BAD.85S").string()}, 1, "checksum"},
        {{"--send", "tilem", good.string(), (dir / "BAD.85S").string()}, 1, "nothing was sent"},
        {{"--send", "tilem", (dir / "NONAME.85i").string()}, 1, "name is empty"},
        {{"--send", "tilem", "--calc", "ti86", good.string()}, 255, "a TI-85 file"},
        {{"--keys", "enter", "--send", "tilem", "--calc", "ti86",
          (test::source_dir() / "samples/logo.pcx").string(), (dir / "NEW.85i").string()},
         255,
         "NEW.85i is a TI-85 file"},
        {{"--send", "tilem", good.string()}, 9, "no emulator"},
        {{"--send", "silverlink", good.string()}, 9, "silverlink:1"},
    };
    for (const Case& c : cases) {
        const auto r = test::run_tintcrop(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.args[1] << " " << c.args.back() << "\n" << r.out << r.err;
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << c.said << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.find("Sent "), std::string::npos);
    }
    // The mismatch between NEW.85i and --calc ti86 is found before the conversion writes its file.
    EXPECT_FALSE(std::filesystem::exists(dir / "NEW.85i"));
}

} // namespace

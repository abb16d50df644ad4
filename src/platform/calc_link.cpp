#include "platform/calc_link.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "platform/link_calls.h"

namespace {

using Clock = std::chrono::steady_clock;

// libticalcs's codes for a refusal and for a full memory; libticables's
// for a read that timed out.
constexpr int link_aborted = 256;
constexpr int link_out_of_memory = 273;
constexpr int link_read_timeout = ERROR_READ_TIMEOUT;
// A bit-level cable cannot even write while nobody listens at the other end.
constexpr int link_write_timeout = ERROR_WRITE_TIMEOUT;
// Each read waits at most this long (in tenths of a second), so that a
// quit or the end of the wait is seen soon.
constexpr unsigned read_timeout_tenths = 10;
// How often a wait for the calculator's first byte looks at the cable: a
// calculator that starts a byte on a bit-level cable waits for the
// acknowledgement of its first bit far longer than this.
constexpr std::chrono::milliseconds check_interval{5};

struct NamedCable {
    const char* name;
    CableType type;
    CableModel model;
    int default_port;
};
constexpr NamedCable cables[] = {
    {"silverlink", CableType::silverlink, CABLE_SLV, 1}, {"graylink", CableType::graylink, CABLE_GRY, 1},
    {"blacklink", CableType::blacklink, CABLE_BLK, 1},   {"parallel", CableType::parallel, CABLE_PAR, 1},
    {"tilem", CableType::tilem, CABLE_TIE, 2},
};

const NamedCable& named(CableType type) {
    for (const NamedCable& c : cables)
        if (c.type == type) return c;
    return cables[0];
}

// What the transfer in progress is watched for; the library's callbacks
// take no argument, so it is one record for the process.
struct LinkWatch {
    volatile std::sig_atomic_t quit = 0;
    Clock::time_point deadline{};
    std::chrono::seconds wait{60};
    bool heard = false;     // the calculator said something in this offer
    bool data_sent = false; // the variable's data packet went out in this offer
    bool waited_out = false;
    // The cable's own read spins until its timeout (the virtual cable's
    // and the bit-level ones' do), so a read waits asleep for the first
    // byte here instead.
    bool sleep_before_reads = false;
    CalcUpdate update{};
};
LinkWatch watch;

void on_quit(int) { watch.quit = 1; }

void refresh() {
    if (watch.quit) watch.update.cancel = 1;
    if (Clock::now() > watch.deadline) {
        watch.waited_out = true;
        watch.update.cancel = 1;
    }
}
void nothing() {}

// The data packet's command byte: a packet's first block starts with the
// machine and the command.
constexpr std::uint8_t data_packet = 0x15;

// Before a read on a cable whose read spins: asleep until a byte is there,
// looking every check_interval, and a timeout of the read's own length
// (without the read) when none comes; a quit ends it at the next look. The
// reads of a transfer under way find their bytes there at the first look.
int sleep_until_readable(CableHandle* handle) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(100 * read_timeout_tenths);
    for (;;) {
        CableStatus status = STATUS_NONE;
        // A cable that cannot tell is read at once, as before.
        if (ticables_cable_check(handle, &status) != 0 || (status & STATUS_RX) != 0) return 0;
        if (watch.quit || Clock::now() >= until) return link_read_timeout;
        std::this_thread::sleep_for(check_interval);
    }
}

// Every byte from the calculator puts the end of the wait further off: the
// wait is for silence, not for the whole transfer. A skip on the calculator
// ends the library's send without error, so whether the data went out is
// watched here too.
int on_cable_event(CableHandle* handle, uint32_t, const CableEventData* event, void*) {
    if (event->type == CABLE_EVENT_TYPE_BEFORE_RECV && watch.sleep_before_reads)
        return sleep_until_readable(handle);
    if (event->type == CABLE_EVENT_TYPE_AFTER_RECV && event->retval == 0) {
        watch.heard = true;
        watch.deadline = Clock::now() + watch.wait;
    }
    if (event->type == CABLE_EVENT_TYPE_BEFORE_SEND && event->data.data.data != nullptr &&
        event->data.data.len >= 2 && event->data.data.data[1] == data_packet)
        watch.data_sent = true;
    return event->retval;
}

// Ctrl+C ends the send rather than the program, and a read it interrupts
// goes on (SA_RESTART), since the library takes an interrupted read for a
// broken cable.
class QuitHandlers {
  public:
    QuitHandlers() {
        struct sigaction action {};
        action.sa_handler = on_quit;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < 3; ++i) sigaction(signals[i], &action, &saved[i]);
    }
    ~QuitHandlers() {
        for (std::size_t i = 0; i < 3; ++i) sigaction(signals[i], &saved[i], nullptr);
    }
    QuitHandlers(const QuitHandlers&) = delete;
    QuitHandlers& operator=(const QuitHandlers&) = delete;

  private:
    static constexpr int signals[3] = {SIGINT, SIGTERM, SIGHUP};
    struct sigaction saved[3]{};
};

// The libraries log to standard error as they go; what the user needs is in
// the status, so their logs are dropped while they run.
void drop_log(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

class Libraries {
  public:
    Libraries() {
        for (std::size_t i = 0; i < 4; ++i)
            handlers_[i] = g_log_set_handler(domains_[i], G_LOG_LEVEL_MASK, drop_log, nullptr);
        ticables_library_init();
        tifiles_library_init();
        ticalcs_library_init();
    }
    ~Libraries() {
        ticalcs_library_exit();
        tifiles_library_exit();
        ticables_library_exit();
        for (std::size_t i = 0; i < 4; ++i) g_log_remove_handler(domains_[i], handlers_[i]);
    }
    Libraries(const Libraries&) = delete;
    Libraries& operator=(const Libraries&) = delete;

  private:
    static constexpr const char* domains_[4] = {"ticables", "tifiles", "ticalcs", "ticonv"};
    guint handlers_[4] = {};
};

struct Handles {
    CableHandle* cable = nullptr;
    CalcHandle* calc = nullptr;
    bool attached = false;
    Handles() = default;
    Handles(const Handles&) = delete;
    Handles& operator=(const Handles&) = delete;
    ~Handles() {
        if (attached) ticalcs_cable_detach(calc);
        if (calc) ticalcs_handle_del(calc);
        if (cable) ticables_handle_del(cable);
    }
};

struct Content {
    FileContent* content = nullptr;
    explicit Content(Calculator model) : content(tifiles_content_create_regular(calc_model(model))) {}
    ~Content() {
        if (content) tifiles_content_delete_regular(content);
    }
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
    static CalcModel calc_model(Calculator model) {
        return model == Calculator::ti85 ? CALC_TI85 : CALC_TI86;
    }
};

std::string library_words(int code) {
    char* message = nullptr;
    if (ticalcs_error_get(code, &message) != 0 || message == nullptr) {
        if (message) g_free(message);
        message = nullptr;
        if (ticables_error_get(code, &message) != 0 || message == nullptr) {
            if (message) g_free(message);
            return "link error " + std::to_string(code);
        }
    }
    // "Msg: WHAT\nCause: HOW TO SET UP\nSystem: ERROR (errno = N)" becomes
    // "WHAT: ERROR": one line, without the set-up essay.
    std::string words;
    const std::string text = message;
    g_free(message);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t nl = text.find('\n', at);
        if (nl == std::string::npos) nl = text.size();
        std::string line = text.substr(at, nl - at);
        at = nl + 1;
        const bool system = line.rfind("System:", 0) == 0;
        if (!words.empty() && !system) continue;
        for (const char* label : {"Msg:", "System:"})
            if (line.rfind(label, 0) == 0) line.erase(0, std::strlen(label));
        if (const std::size_t errno_at = line.find(" (errno"); errno_at != std::string::npos)
            line.resize(errno_at);
        while (!line.empty() && line.front() == ' ') line.erase(0, 1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '.' || line.back() == '\r'))
            line.pop_back();
        if (line.empty()) continue;
        words += words.empty() ? line : ": " + line;
    }
    return words.empty() ? "link error " + std::to_string(code) : words;
}

// The virtual cable's other end is an emulator attached to its shared
// segment; without one, the library would take every write for delivered.
bool emulator_listening() {
    const key_t key = ftok("/tmp", 0x1234);
    const int id = key == -1 ? -1 : shmget(key, 0, 0);
    struct shmid_ds state {};
    // A segment that a killed emulator left behind has nobody attached.
    return id != -1 && shmctl(id, IPC_STAT, &state) == 0 && state.shm_nattch > 0;
}

SendResult send_one(CalcHandle* calc, const LinkVariable& variable) {
    const Content content(variable.model);
    if (content.content == nullptr) return failure("no memory for the transfer", SendStatus::link_failed);
    VarEntry* entry = tifiles_ve_create();
    if (entry == nullptr) return failure("no memory for the transfer", SendStatus::link_failed);
    std::strncpy(entry->name, variable.name.c_str(), sizeof entry->name - 1);
    entry->type = variable.type;
    entry->size = static_cast<uint32_t>(variable.data.size());
    entry->data = static_cast<uint8_t*>(tifiles_ve_alloc_data(variable.data.size()));
    if (entry->data == nullptr) {
        tifiles_ve_delete(entry);
        return failure("no memory for the transfer", SendStatus::link_failed);
    }
    std::memcpy(entry->data, variable.data.data(), variable.data.size());
    tifiles_content_add_entry(content.content, entry);

    watch.deadline = Clock::now() + watch.wait;
    for (;;) {
        watch.heard = false;
        watch.data_sent = false;
        watch.update.cancel = 0;
        // MODE_NORMAL: the library sends no closing EOT, so a refusal is
        // what it returns; the EOT and its ACK follow here.
        int code = ticalcs_calc_send_var(calc, MODE_NORMAL, content.content);
        const bool skipped = code == 0 && !watch.data_sent;
        if (code == 0 && variable.model == Calculator::ti85) {
            code = tiz80_send_EOT(calc, tiz80_handle_to_dbus_mid(calc));
            if (code == 0) code = tiz80_recv_ACK(calc, nullptr);
        }
        if (skipped && !watch.quit) return failure("skipped on the calculator", SendStatus::refused);
        if (watch.quit) return failure("interrupted", SendStatus::interrupted);
        if (code == 0) return {};
        const bool unanswered = (code == link_read_timeout || code == link_write_timeout) && !watch.heard;
        if (watch.waited_out || (unanswered && Clock::now() > watch.deadline))
            return failure(unanswered ? "the calculator did not answer" : "the calculator stopped answering",
                           SendStatus::timeout);
        // Nothing heard yet: the calculator is not in receive mode yet.
        if (unanswered) continue;
        if (code == link_read_timeout || code == link_write_timeout)
            return failure("the calculator stopped answering", SendStatus::timeout);
        if (code == link_aborted) return failure("refused on the calculator", SendStatus::refused);
        if (code == link_out_of_memory)
            return failure("the calculator is out of memory", SendStatus::out_of_memory);
        return failure(library_words(code), SendStatus::link_failed);
    }
}

} // namespace

Result<CableChoice> parse_cable(const std::string& text) {
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    for (const NamedCable& c : cables) {
        if (name != c.name) continue;
        CableChoice choice{c.type, c.default_port};
        if (colon == std::string::npos) return choice;
        const std::string port = text.substr(colon + 1);
        if (c.type == CableType::silverlink || port.size() != 1 || port[0] < '1' || port[0] > '4') break;
        choice.port = port[0] - '0';
        return choice;
    }
    return failure("--send " + text +
                   ": give silverlink, graylink[:PORT], blacklink[:PORT], parallel[:PORT] or tilem[:PORT], "
                   "PORT 1 to 4 (silverlink takes none)");
}

std::string cable_name(const CableChoice& cable) {
    return std::string(named(cable.type).name) + ":" + std::to_string(cable.port);
}

SendResult send_variables(const CableChoice& cable, const std::vector<LinkVariable>& variables,
                          const SendSettings& settings, const std::function<void(std::size_t)>& offering,
                          const std::function<void(std::size_t)>& sent) {
    if (variables.empty()) return {};
    // The watch is fresh before the handlers can raise its flag.
    watch = LinkWatch{};
    const QuitHandlers handlers;
    watch.wait = std::chrono::seconds(settings.wait_seconds);
    watch.update.start = watch.update.stop = watch.update.pbar = watch.update.label = nothing;
    watch.update.refresh = refresh;

    const Libraries libraries;
    const NamedCable& kind = named(cable.type);
    if (cable.type == CableType::tilem && !emulator_listening())
        return failure("no emulator at the other end of the virtual cable", SendStatus::no_cable);
    Handles handles;
    handles.cable = ticables_handle_new(kind.model, static_cast<CablePort>(cable.port));
    if (handles.cable == nullptr) return failure("this cable cannot be used here", SendStatus::no_cable);
    ticables_options_set_timeout(handles.cable, read_timeout_tenths);
    ticables_cable_set_event_hook(handles.cable, on_cable_event);
    // The virtual cable's read polls its pipe without pause and the
    // bit-level cables' reads (BlackLink, parallel) their wires; the
    // GrayLink's and the SilverLink's reads sleep in the kernel already.
    watch.sleep_before_reads = cable.type == CableType::tilem || cable.type == CableType::blacklink ||
                               cable.type == CableType::parallel;
    handles.calc = ticalcs_handle_new(Content::calc_model(variables.front().model));
    if (handles.calc == nullptr) return failure("no memory for the transfer", SendStatus::link_failed);
    ticalcs_update_set(handles.calc, &watch.update);
    if (const int code = ticalcs_cable_attach(handles.calc, handles.cable); code != 0)
        return failure("cannot open the cable: " + library_words(code), SendStatus::no_cable);
    handles.attached = true;

    for (std::size_t i = 0; i < variables.size(); ++i) {
        if (variables[i].model != variables.front().model)
            return failure("TI-85 and TI-86 files cannot go over one link", SendStatus::link_failed);
        offering(i);
        if (const SendResult one = send_one(handles.calc, variables[i]); !one) return one;
        sent(i);
    }
    return {};
}

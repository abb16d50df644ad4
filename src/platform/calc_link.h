#pragma once
// Sending calculator files over a link cable, through libticables and
// libticalcs. A variable counts as sent only when the calculator has
// acknowledged all of it: on a TI-85 the closing end-of-transmission is sent
// and its acknowledgment checked here, since the library's one-variable mode
// lets that closing exchange hide a refusal. The TI-85 has no silent link, so
// the user puts it in receive mode; until it first answers, the offer is
// repeated, up to the wait. Ctrl+C (SIGINT, SIGTERM, SIGHUP) during a send
// ends it at the next chance; the handlers are the program's again after.
// Nothing is printed: the caller is told before each offer and each result
// is a status with one line for the user.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "calcfile/calc_file.h"

enum class CableType : std::uint8_t { silverlink, graylink, blacklink, parallel, tilem };

struct CableChoice {
    CableType type = CableType::silverlink;
    int port = 1; // 1..4; the virtual cable's emulator end is 1, so ours is 2 unless told
};

// "silverlink", "graylink[:PORT]", "blacklink[:PORT]", "parallel[:PORT]" or
// "tilem[:PORT]", PORT 1 to 4; a failure says what names there are.
Result<CableChoice> parse_cable(const std::string& text);
// What the user calls it, with its port: "graylink:1".
std::string cable_name(const CableChoice& cable);

struct LinkVariable {
    Calculator model = Calculator::ti85;
    std::string name; // as stored, at most 8 bytes
    std::uint8_t type = 0;
    std::vector<std::uint8_t> data; // the variable's data, as a file holds it
};

enum class SendStatus {
    ok,
    no_cable,      // the cable cannot be opened, or no emulator is at the virtual cable's end
    timeout,       // the calculator did not answer within the wait, or stopped answering
    interrupted,   // Ctrl+C or another quit signal
    refused,       // the user refused it on the calculator (EXIT or skip)
    out_of_memory, // the calculator has no room for it
    link_failed,   // any other failure of the transfer, in the library's words
};
using SendResult = Outcome<SendStatus>;

struct SendSettings {
    int wait_seconds = 60; // how long to wait for the calculator to answer, or the user to choose
};

// Opens the cable once and sends each variable in order, stopping at the
// first that fails; `offering(i)` is called before variable i is offered,
// `sent(i)` once the calculator has acknowledged it.
SendResult send_variables(const CableChoice& cable, const std::vector<LinkVariable>& variables,
                          const SendSettings& settings, const std::function<void(std::size_t)>& offering,
                          const std::function<void(std::size_t)>& sent);

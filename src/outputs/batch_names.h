#pragma once
// The calculator names of a batch's pictures. Each picture's name comes
// from its own file name made typeable on the calculator (ASCII letters and
// digits, starting with a letter, at most 8 bytes), so one picture's name
// never depends on which other files share its folder: a name that only one
// picture wants is that picture's, whatever the order. Pictures that want
// the same name (IMG_0001.jpg and IMG_0001.png) are told apart by a letter
// suffix, never a digit, so no made name reads as another photo's number.
// Plain standard C++ only (no system calls), so that the web page can
// compile the same rule.
#include <functional>
#include <string>
#include <vector>

// A file name's stem (no folder, no extension) as a name the calculator can
// type: ASCII letters and digits kept, accented Latin letters as their base
// letter, everything else left out, cut to 8 bytes; one that would start
// with a digit gets a leading P, and one with nothing left is PIC.
// IMG_0001 -> IMG0001, "Café été" -> Cafeete, 2024-12-25 -> P2024122.
std::string typeable_name(const std::string& stem);

// The names for `wanted`, in order. A name no other entry wants (ignoring
// ASCII case, as case-blind file systems and the user do) and `unusable`
// does not turn down is kept. Of the entries that want the same name, the
// first keeps it (unless unusable) and each other one gets the name cut to
// make room for a suffix B, C, .. Z, AA, AB, .., the first that no entry
// wants and none has taken. The whole list decides before any name is
// given, so the same list always gives the same names.
std::vector<std::string> assign_batch_names(const std::vector<std::string>& wanted,
                                            const std::function<bool(const std::string&)>& unusable = {});

#pragma once
// Errors as values: the one shape every operation that can fail returns.
// An Outcome is a scoped status (ok, or why not, as the operation's own enum
// class says) with one line for the user; a Result carries a value besides,
// good only when ok; a record that must say more (a file's bytes, a
// picture's facts) is an Outcome with its own fields. A failure is made in
// one of two ways: failure() for an Outcome or a Result, failed() for such a
// record. Layers below flow fill the reason and print nothing; flow decides
// what the user reads. This header sits in the lowest layer so
// that every layer can use it; it depends on nothing but the standard
// library.
#include <string>
#include <utility>

// The status of an operation that either works or does not, when the
// failures need no telling apart.
enum class Fault { ok, failed };

template <class Status = Fault>
struct Outcome {
    Status status = Status::ok;
    std::string reason; // one line for the user; empty on success

    bool ok() const { return status == Status::ok; }
    explicit operator bool() const { return ok(); }
};

// A failure of the given status (Fault::failed unless said).
template <class Status = Fault>
Outcome<Status> failure(std::string reason, Status status = Status::failed) {
    return {status, std::move(reason)};
}

// `record` (an Outcome with fields of its own, kept as they are) as a
// failure of `status`.
template <class Record, class Status>
Record failed(Record record, Status status, std::string reason) {
    record.status = status;
    record.reason = std::move(reason);
    return record;
}

// An Outcome with the value it produced; the value is its default unless ok.
template <class T, class Status = Fault>
struct Result : Outcome<Status> {
    T value{};

    Result() = default;
    Result(T value_) : value(std::move(value_)) {}
    Result(Outcome<Status> outcome) : Outcome<Status>(std::move(outcome)) {}
};

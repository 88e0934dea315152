#pragma once
// A kept set: a copy of an adapter's run of values, taken after each save to
// the live registry, with the adapter it belongs to and the driver it was
// saved under, so that a driver update or reinstall that loses the values is
// noticed and the values restored. The rules here touch no registry.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/RegistryBackend.h"

namespace quorvane {

// Who a present display adapter is, as Plug and Play knows it, and the
// adapter key its driver key is (reached through the device's Driver
// property, never by the key's number alone).
struct AdapterIdentity {
    std::string instanceId;    // "PCI\VEN_1234&DEV_5678&SUBSYS_...\4&1a2b&0&0008"
    std::string hardwareId;    // the first hardware ID
    std::string locationPath;  // the first location path, where Windows gives one
    std::string deviceKey;     // "0000": the adapter key below the display class
    friend bool operator==(const AdapterIdentity&, const AdapterIdentity&) = default;
};

// The driver an adapter's values were saved under: the values of that name
// in its adapter key.
struct DriverStamp {
    std::string description;       // DriverDesc
    std::string version;           // DriverVersion
    std::string date;              // DriverDate
    std::string infPath;           // InfPath
    std::string matchingDeviceId;  // MatchingDeviceId
    friend bool operator==(const DriverStamp&, const DriverStamp&) = default;
};

// The driver changed when its version, date or INF differ.
bool DriverChanged(const DriverStamp& kept, const DriverStamp& now);

struct KeptSet {
    std::string name;  // its key below the kept sets' key
    AdapterIdentity adapter;
    DriverStamp driver;
    std::string keptAt;              // UTC, "2026-12-18T03:57:54Z"
    std::vector<NamedValue> values;  // every value of the run, as an export holds them
};

// The present adapter a kept set belongs to: the one with its instance ID;
// else the one with its hardware ID and location path; else the one adapter
// with its hardware ID, where exactly one has it. Nothing when none is, or
// when the hardware ID alone names two or more.
std::optional<AdapterIdentity> FindKeptAdapter(const AdapterIdentity& kept,
                                               const std::vector<AdapterIdentity>& present);

// FindKeptAdapter for every kept set at once, where the one adapter with a
// hardware ID counts only when no other kept set is its own by instance ID,
// or by hardware ID and location path: of twin adapters, the one left keeps
// its own set and never takes its twin's.
std::vector<std::optional<AdapterIdentity>> FindKeptAdapters(const std::vector<AdapterIdentity>& kept,
                                                             const std::vector<AdapterIdentity>& present);

enum class KeptState {
    InPlace,          // the adapter holds exactly the kept values
    Missing,          // it holds none of the run: the driver lost them
    Changed,          // it holds other values: something else changed them
    AdapterNotFound,  // no present adapter is the kept set's
};

// The state of a kept run against the run its adapter holds now (every
// value, as an export reads them).
KeptState StateOf(const std::vector<NamedValue>& kept, const std::vector<NamedValue>& now);

// "in place", "missing", "changed", "adapter not found".
std::string_view StateText(KeptState state);

inline constexpr std::string_view kSidSystem = "S-1-5-18";
inline constexpr std::string_view kSidAdministrators = "S-1-5-32-544";

// Why a kept set's key may not be trusted, or "" when only Administrators
// and SYSTEM may change it (own it or hold a right that changes it).
std::string WritersFault(const KeyWriters& writers);

// "the driver changed from 31.0.1 to 32.0.2" (by version, else by date,
// else by INF), or "" when it did not change.
std::string DriverChangeText(const DriverStamp& kept, const DriverStamp& now);

// "18 Dec 2026" of a time kept as "2026-12-18T03:57:54Z"; the text itself
// when it is not of that form.
std::string KeptDateText(std::string_view keptAt);

}  // namespace quorvane

// A QEMU TCG plugin that counts the guest instructions executed between the
// marks a program makes (see marks.h), for qemu-user:
//
//   qemu-mipsel -plugin ./libmips_count.so[,profile=N] PROGRAM ...
//
// Each translated block adds its instruction count to a total when it runs
// (an inline add, so the counting costs little). A mark 1 opens a window, a
// mark 2 closes it and writes the instructions executed in between to
// standard error as "mips_count: N instructions"; with profile=N also the N
// functions that executed the most of them (a block is charged to the
// function of its first instruction). A program may open several windows
// one after the other. Without marks the count runs from start to exit.
//
// Blocks that leave early (a fault, a signal) are counted whole, which does
// not happen on the measured paths.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#define MIPS_COUNT_PLUGIN
#include "marks.h"
#include "qemu_plugin_api.h"

extern "C" {
__attribute__((visibility("default"))) int qemu_plugin_version = 1;
}

namespace {

struct counter_state {
    uint64_t total = 0;                                  // every instruction executed
    std::unordered_map<std::string, uint64_t> by_name;   // instructions of each function (profile only)
    std::mutex translation;                              // guards by_name's insertions
    int profile = 0;                                     // functions listed at the end, 0: none
    bool started = false, reported = false;   // a window is open; one was reported
    uint64_t start_total = 0;
    std::unordered_map<std::string, uint64_t> start_by_name;
};
counter_state *counter;

void report() {
    counter->reported = true;
    std::fprintf(stderr, "mips_count: %" PRIu64 " instructions\n", counter->total - counter->start_total);
    if (counter->profile <= 0) return;
    std::vector<std::pair<uint64_t, std::string>> rows;
    for (const auto &[name, n] : counter->by_name) {
        const auto s = counter->start_by_name.find(name);
        const uint64_t d = n - (s == counter->start_by_name.end() ? 0 : s->second);
        if (d) rows.emplace_back(d, name);
    }
    std::sort(rows.rbegin(), rows.rend());
    const uint64_t all = counter->total - counter->start_total;
    for (size_t i = 0; i < rows.size() && i < static_cast<size_t>(counter->profile); ++i)
        std::fprintf(stderr, "mips_count: %6.2f %% %14" PRIu64 " %s\n", all ? 100.0 * rows[i].first / all : 0.0,
                     rows[i].first, rows[i].second.c_str());
}

void translated(qemu_plugin_id_t, qemu_plugin_tb *tb) {
    const uint64_t n = qemu_plugin_tb_n_insns(tb);
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &counter->total, n);
    if (counter->profile <= 0 || n == 0) return;
    const char *symbol = qemu_plugin_insn_symbol(qemu_plugin_tb_get_insn(tb, 0));
    std::lock_guard<std::mutex> lock(counter->translation);
    uint64_t &slot = counter->by_name[symbol ? symbol : "?"];   // nodes keep their address
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &slot, n);
}

void syscall(qemu_plugin_id_t, unsigned int, int64_t, uint64_t a1, uint64_t a2, uint64_t, uint64_t, uint64_t,
             uint64_t, uint64_t, uint64_t) {
    if (static_cast<uint32_t>(a1) != mips_count_magic) return;
    if (a2 == 1) {
        counter->started = true;
        counter->start_total = counter->total;
        std::lock_guard<std::mutex> lock(counter->translation);
        counter->start_by_name = counter->by_name;
    } else if (a2 == 2 && counter->started) {
        report();
        counter->started = false;
    }
}

// Without any mark, the whole run.
void at_exit(qemu_plugin_id_t, void *) {
    if (!counter->reported) report();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *,
                                                                         int argc, char **argv) {
    counter = new counter_state;
    for (int i = 0; i < argc; ++i)
        if (std::strncmp(argv[i], "profile=", 8) == 0) counter->profile = std::atoi(argv[i] + 8);
    qemu_plugin_register_vcpu_tb_trans_cb(id, translated);
    qemu_plugin_register_vcpu_syscall_cb(id, syscall);
    qemu_plugin_register_atexit_cb(id, at_exit, nullptr);
    return 0;
}

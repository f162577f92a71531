#!/bin/sh
# Remakes the README's examples and measured figures from the real program
# and the real make targets. Each sits in README.md between a line
# "<!-- figures: NAME -->" and the next "<!-- end figures -->"; this rewrites
# what lies between, naming the machine and the date, and leaves the rest of
# the README as it is. Run it on a quiet machine, then read the diff before
# committing it.
#
#   install     what make run and make test install on a minimal Debian 12
#               (worked out by apt from its package lists; nothing is
#               installed)
#   build       how long a first make takes, from a new build folder
#   screenshot  docs/screenshot.png, the picture after ten frames
#   stats       an example of the PSP_STATS line, at the real 59.94 Hz
#   trace       the trace example
#   record      PSP_RECORD's file sizes and encoding times
#   console     how long make console and make test-console take
#   bench       the benchmark table, from make bench
#   bench-console  the console module's frames, from make bench-console, and
#               the cost model's table
#   test-mips   how long make test-mips takes, from clean and on a rerun
#   tests       make test from a clean clone on two cores, as CI runs it:
#               its time and each suite's count of tests (the committed
#               tree only; CPUS=LIST picks the cores, default 0,1)
#
# Usage: tools/readme-figures.sh [NAME...]   (default: all of them)
#        JOBS=N sets the builds' parallelism (default: all cores).
# The settings strings below are split into words on purpose.
# shellcheck disable=SC2086
set -eu
cd "$(dirname "$0")/.."
top=$(pwd)
jobs=${JOBS:-$(nproc)}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

machine() {
    model=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
    echo "${model:-$(uname -m)}, $(nproc) cores, Linux $(uname -r | cut -d- -f1)"
}

measured() {
    echo "Measured by \`tools/readme-figures.sh\` on $(date -u +%Y-%m-%d) on $(machine)"
}

load() {
    cut -d' ' -f1 /proc/loadavg
}

# The seconds since $1 (a date +%s.%N), to a tenth.
since() {
    echo "$1 $(date +%s.%N)" | awk '{ printf "%.1f", $2 - $1 }'
}

# Wraps the prose in file $1 to the README's width (or $2 columns).
wrap() {
    tr '\n' ' ' <"$1" | sed 's/  */ /g; s/ $//' | fmt -w "${2:-78}" >"$1.wrapped"
    mv "$1.wrapped" "$1"
}

# Puts file $2 between the markers of block $1 in README.md.
replace() {
    awk -v name="$1" -v file="$2" '
        $0 == "<!-- figures: " name " -->" {
            print
            while ((getline line < file) > 0) print line
            found = 1; skip = 1; next
        }
        skip && $0 == "<!-- end figures -->" { skip = 0 }
        !skip { print }
        END { if (!found) exit 3 }' README.md >"$tmp/README.md" || {
        echo "tools/readme-figures.sh: README.md has no block \"$1\"" >&2
        exit 1
    }
    cat "$tmp/README.md" >README.md
}

program() {
    make -s program JOBS="$jobs" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; exit 1; }
}

# A dpkg status file of this machine's packages reduced to a minimal Debian:
# those of priority required or important, and what they depend on.
minimal_status() {
    awk 'BEGIN { RS = ""; FS = "\n" }
        {
            name = arch = status = prio = ess = dep = prov = ""
            for (i = 1; i <= NF; i++) {
                if ($i ~ /^Package: /) name = substr($i, 10)
                else if ($i ~ /^Architecture: /) arch = substr($i, 15)
                else if ($i ~ /^Status: /) status = $i
                else if ($i ~ /^Priority: /) prio = substr($i, 11)
                else if ($i ~ /^Essential: yes/) ess = 1
                else if ($i ~ /^(Pre-)?Depends: /) dep = dep "," substr($i, index($i, ":") + 2)
                else if ($i ~ /^Provides: /) prov = substr($i, 11)
            }
            if (status !~ / installed$/ || (arch != "all" && arch != native)) next
            text[name] = $0; deps[name] = dep
            n = split(prov, p, ",")
            for (i = 1; i <= n; i++) { v = p[i]; sub(/\(.*/, "", v); gsub(/ /, "", v); if (!(v in provider)) provider[v] = name }
            if (prio == "required" || prio == "important" || ess) queue[++last] = name
        }
        END {
            for (q = 1; q <= last; q++) {
                name = queue[q]
                if (name in keep) continue
                keep[name] = 1
                n = split(deps[name], d, ",")
                for (i = 1; i <= n; i++) {
                    if (d[i] ~ /^ *$/) continue
                    m = split(d[i], alt, "|")
                    for (j = 1; j <= m; j++) {
                        a = alt[j]; gsub(/\([^)]*\)|\[[^]]*\]|:any|:native/, "", a); gsub(/ /, "", a)
                        if (a in text) { queue[++last] = a; break }
                        if (a in provider) { queue[++last] = provider[a]; break }
                    }
                }
            }
            for (name in keep) printf "%s\n\n", text[name]
        }' native="$(dpkg --print-architecture)" /var/lib/dpkg/status
}

# "N packages, X MB to download, Y MB on disk": what apt would install for
# packages $@ on the minimal status, without installing anything.
would_install() {
    # shellcheck disable=SC2068
    apt-get --assume-no --no-install-recommends -o Debug::NoLocking=1 -o Dir::State::status="$tmp/status" install $@ 2>&1 |
        awk '/newly installed/ { n = $3 }
             /^Need to get/ { get = $0; sub(/^Need to get /, "", get); sub(/ of archives.*/, "", get); sub(/.*\//, "", get) }
             /^After this operation/ { disk = $4 " " $5 }
             END { if (n == "") exit 1; printf "%d packages (%s to download, %s on disk)", n, get, disk }'
}

install() {
    minimal_status >"$tmp/status"
    # shellcheck disable=SC2046
    run=$(would_install $(tools/deps.sh --list program)) || { echo "tools/readme-figures.sh: apt could not work out make run's packages" >&2; exit 1; }
    # shellcheck disable=SC2046
    record=$(would_install $(tools/deps.sh --list program record)) || exit 1
    # shellcheck disable=SC2046
    test=$(would_install $(tools/deps.sh --list program record test bench deb lintian)) || exit 1
    # shellcheck disable=SC2046
    all=$(would_install $(tools/deps.sh --list program record test bench deb lintian console emulator web browser)) ||
        exit 1
    cat >"$tmp/block" <<EOF
At most, on a minimal Debian 12 (only its packages of priority
required and important), \`make run\` installs $run; with \`make record\`
it comes to $record; \`make test-native\` needs $test in all, and
\`make test\` $all, before the MIPS target's cross toolchain, qemu and
mipsel libraries. Recommended packages are not installed: nothing here
uses them. Worked out by apt from its package lists by
\`tools/readme-figures.sh\` on $(date -u +%Y-%m-%d), without installing
anything.
EOF
    wrap "$tmp/block"
    replace install "$tmp/block"
}

build() {
    start=$(date +%s.%N)
    make -s program BUILD="$tmp/build" JOBS="$jobs" >"$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; exit 1; }
    took=$(since "$start")
    cat >"$tmp/block" <<EOF
With the packages installed, a first \`make JOBS=$jobs\` (from a new build
folder: fetching libart's source, building libart and the program) takes
$took s; the load average was $(load) after it. $(measured).
EOF
    wrap "$tmp/block"
    replace build "$tmp/block"
}

screenshot() {
    program
    PSP_DISPLAY=headless PSP_VBLANK=fast PSP_EXIT_AFTER=10 PSP_SCREENSHOT=docs/screenshot.png \
        build/gradientdemo 2>/dev/null
}

stats() {
    program
    settings="PSP_DISPLAY=headless PSP_EXIT_AFTER=120 PSP_STATS=1"
    line=$(env $settings build/gradientdemo 2>&1 | grep ' frames in ')
    {
        echo
        echo "    \$ $settings ./build/gradientdemo"
        echo "    $line"
        echo
    } >"$tmp/block"
    echo "$(measured), load average $(load)." >"$tmp/para"
    wrap "$tmp/para"
    cat "$tmp/para" >>"$tmp/block"
    replace stats "$tmp/block"
}

trace() {
    program
    settings="PSP_DISPLAY=headless PSP_EXIT_AFTER=3 PSP_TRACE=trace.txt"
    (cd "$tmp" && env $settings "$top/build/gradientdemo" 2>/dev/null)
    {
        echo
        echo "    \$ $settings ./build/gradientdemo"
        echo "    \$ cat trace.txt"
        sed 's/^/    /' "$tmp/trace.txt"
        echo
    } >"$tmp/block"
    replace trace "$tmp/block"
}

record() {
    program
    # The MP4s' quality against the screenshot, by a tool of the tests' build.
    psnr=build/tests/program/video_psnr
    cmake --build build --target video_psnr >"$tmp/build.log" 2>&1 ||
        { cat "$tmp/build.log"; echo "tools/readme-figures.sh: record needs the tests' build (make test-native)" >&2; exit 1; }
    frames=600
    line="**Sizes and speed**, for $frames frames (10 seconds) with \`PSP_VBLANK=fast\`,
which waits for the encoder, and for MP4s the PSNR of the last frame against
the screenshot enlarged the same way:"
    for clip in mkv: mp4: mp4:1 gif:; do
        ext=${clip%%:*} scale=${clip#*:}
        start=$(date +%s.%N)
        PSP_DISPLAY=headless PSP_VBLANK=fast PSP_EXIT_AFTER=$frames PSP_RECORD="$tmp/clip.$ext" \
            PSP_RECORD_SCALE=$scale PSP_SCREENSHOT="$tmp/shot.png" build/gradientdemo 2>/dev/null
        took=$(since "$start")
        size=$(stat -c %s "$tmp/clip.$ext")
        quality=""
        [ "$ext" != mp4 ] || quality=", $("$psnr" "$tmp/clip.$ext" "$tmp/shot.png") dB"
        rm -f "$tmp/clip.$ext" "$tmp/shot.png"
        what=$(echo "$ext" | tr a-z A-Z)
        [ -z "$scale" ] || what="$what with \`PSP_RECORD_SCALE=$scale\`"
        line="$line $what $(echo "$size $took $frames" |
            awk '{ printf "%.0f MB in %s s (%.1f ms an image)", $1 / 1e6, $2, 1000 * $2 / $3 }')$quality,"
    done
    echo "${line%,}. $(measured), load average $(load)." >"$tmp/block"
    wrap "$tmp/block" 76
    sed -i '2,$s/^/  /; 1s/^/- /' "$tmp/block"
    replace record "$tmp/block"
}

# The console module, from a build-console/ holding only the fetched sources.
console() {
    if [ -d build-console/sources ]; then
        mv build-console/sources "$tmp/sources"
    fi
    rm -rf build-console
    mkdir build-console
    if [ -d "$tmp/sources" ]; then
        mv "$tmp/sources" build-console/sources
    fi
    start=$(date +%s.%N)
    make console JOBS="$jobs" >"$tmp/console.log" 2>&1 || { tail -n 30 "$tmp/console.log"; exit 1; }
    built=$(since "$start")
    start=$(date +%s.%N)
    make test-console JOBS="$jobs" >"$tmp/console.log" 2>&1 || { tail -n 30 "$tmp/console.log"; exit 1; }
    tested=$(since "$start")
    tests=$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec$/\1/p' build-console/test-log.txt)
    cat >"$tmp/block" <<EOF
With the sources already fetched, a first \`make console JOBS=$jobs\` takes
$built s; \`make test-console\` then takes $tested s, $tests s of it the tests.
$(measured), load average $(load) at the end.
EOF
    wrap "$tmp/block"
    replace console "$tmp/block"
}

# The console module's frames in the emulator, from make bench-console; the
# emulator counts cycles, so these do not depend on the machine.
bench_console() {
    make -s bench-console JOBS="$jobs" >"$tmp/bench.txt" 2>&1 || { tail -n 30 "$tmp/bench.txt"; exit 1; }
    # Rows "  NAME CLOCK MHz F1 (MS) MEAN60 N1 / N2 / N3 MEAN WORST M (FRAME)",
    # after a heading naming the steady frames.
    awk '
        /steady frames [0-9]+-[0-9]+:$/ { steady = $NF; sub(/:$/, "", steady) }
        $3 == "MHz" && NF == 15 {
            label = $1 == "ours" ? "ours" : "Debian'"'"'s, unpatched"
            gsub(/[()]/, "", $5)
            rows[++n] = sprintf("| %s | %s MHz | %s (%s ms) | %s | %s / %s / %s | %s | %s M |",
                label, $2, $4, $5, $6, $7, $9, $11, $12, $13)
        }
        END {
            if (n != 3) exit 1
            print ""
            printf "| libart | clock | frame 1, vblanks | frames 1-60, vblanks per frame | frames %s taking 1 / 2 / 3 or more vblanks | their mean | the worst one'"'"'s work, cycles |\n", steady
            print "|---|---|---|---|---|---|---|"
            for (i = 1; i <= n; i++) print rows[i]
            print ""
        }' "$tmp/bench.txt" >"$tmp/block" || { echo "tools/readme-figures.sh: no figures from make bench-console" >&2; cat "$tmp/bench.txt"; exit 1; }
    grep -q 'all pictures after [0-9]* frames are the same' "$tmp/bench.txt" || { echo "tools/readme-figures.sh: the modules' pictures differ" >&2; exit 1; }
    echo "From \`make bench-console\` (\`tools/readme-figures.sh\`, $(date -u +%Y-%m-%d)); all three give the same picture." >"$tmp/para"
    wrap "$tmp/para"
    cat "$tmp/para" >>"$tmp/block"
    replace bench-console "$tmp/block"
    # The cost model's table: its rows "  LABEL  MEAN WORST" (label in 44
    # columns) from its heading to the emulator's work, then a row of each
    # clock's estimates.
    awk '
        /^The cost model: .*frames [0-9]+-[0-9]+:$/ { steady = $NF; sub(/:$/, "", steady); on = 1; next }
        on && /^  per frame/ { next }
        on && length($0) > 46 {
            label = substr($0, 3, 44); sub(/ +$/, "", label)
            if (sub(/^ +/, "", label)) label = "of them, " label
            split(substr($0, 47), v, "  +")
            mean = v[1] == "" ? v[2] : v[1]; worst = v[1] == "" ? v[3] : v[2]
            gsub(/^ +| +$/, "", mean); gsub(/^ +| +$/, "", worst)
            kind = label ~ /emulator/ ? "the emulator'"'"'s cycle model" : label ~ /-cache/ ? "counted, for the assumed caches" : "counted"
            rows[++n] = sprintf("| %s | %s | %s | %s |", label, mean, worst, kind)
            if (label ~ /emulator/) on = 0
            next
        }
        /^  instructions against the emulator/ { within = $0; sub(/.*frame by frame: /, "", within) }
        /^  [0-9]+ MHz \(/ {
            line = $0; sub(/^  /, "", line)
            mhz = line; sub(/ MHz.*/, "", mhz)
            mean = line; sub(/.*: mean /, "", mean); sub(/; worst.*/, "", mean)
            worst = line; sub(/.*; worst /, "", worst)
            est[++m] = sprintf("| %s MHz | %s | %s |", mhz, mean, worst)
        }
        END {
            if (n < 10 || m != 2) exit 1
            print ""
            printf "| per frame, frames %s | mean | worst | |\n", steady
            print "|---|---|---|---|"
            for (i = 1; i <= n; i++) print rows[i]
            print ""
            printf "Frame by frame, the instructions are %s off the emulator'"'"'s work.\n", within
            print "The console'"'"'s cycles, estimated with the penalties low / middle /"
            print "high, and the vblanks they take:"
            print ""
            print "| clock | the mean frame | the worst frame |"
            print "|---|---|---|"
            for (i = 1; i <= m; i++) print est[i]
            print ""
        }' "$tmp/bench.txt" >"$tmp/block" || { echo "tools/readme-figures.sh: no cost model from make bench-console" >&2; exit 1; }
    echo "From \`make bench-console\` (\`tools/readme-figures.sh\`, $(date -u +%Y-%m-%d)); the counts are the same on every host." >"$tmp/para"
    wrap "$tmp/para"
    cat "$tmp/para" >>"$tmp/block"
    replace costmodel "$tmp/block"
}

# The major and minor version of Debian package $1, as installed.
version() {
    dpkg-query -W -f='${Version}' "$1" | sed 's/^[0-9]*://; s/^\([0-9]*\.[0-9]*\).*/\1/'
}

bench() {
    start_load=$(load)
    make -s bench JOBS="$jobs" >"$tmp/bench.txt" 2>&1 || { cat "$tmp/bench.txt"; exit 1; }
    cairo=$(version libcairo2-dev)
    agg=$(version libagg-dev)
    # Rows "NAME[/iterations:N]_median  TIME UNIT  CPU UNIT  REPETITIONS [COUNTER=VALUE...]".
    awk -v para="$tmp/para" -v cairo="$cairo" -v agg="$agg" '
        function shown(us) { return us >= 100 ? sprintf("%.2f ms", us / 1000) : sprintf("%.3g µs", us) }
        $1 ~ /_median$/ {
            name = $1; sub(/_median$/, "", name); sub(/\/.*/, "", name)
            time[name] = $2 * ($3 == "ms" ? 1000 : $3 == "ns" ? 0.001 : $3 == "s" ? 1000000 : 1)
            order[++n] = name; reps = $6
            for (i = 7; i <= NF; i++) { split($i, kv, "="); counter[name, kv[1]] = kv[2] }
        }
        END {
            about["Frame"] = "one `testLibart` frame into video memory"
            about["LibartCalls"] = "the same five libart calls on a ready-made path"
            about["OwnWork"] = "the program'"'"'s own part (path, 50 rand/cos/sin, malloc/free, stop copy)"
            about["PatchedAgainstDebian"] = "each frame drawn with our libart and with Debian'"'"'s binary libart, in one run"
            about["Cairo"] = "the same stars filled with the same gradient through cairo " cairo
            about["Agg"] = "the same through AGG " agg
            about["TerminalHalfBlocks"] = "the terminal display'"'"'s image on 80 x 23 cells, half blocks in 24-bit colour"
            about["TerminalChafaFitting"] = "the same with chafa'"'"'s own fitting of the picture to cells"
            about["StartUp"] = "from exec until the program holds its exit signals, headless (not a frame: 200 starts a repetition)"
            print ""
            print "| Benchmark | Median time per frame |"
            print "|---|---|"
            for (i = 1; i <= n; i++) {
                b = order[i]
                cell = shown(time[b])
                if ((b == "LibartCalls" || b == "OwnWork") && ("Frame" in time))
                    cell = cell sprintf(", %.3g %% of a frame", 100 * time[b] / time["Frame"])
                if ((b, "p99_ms") in counter)
                    cell = sprintf("%s, 99th percentile %s", shown(counter[b, "median_ms"] * 1000),
                                   shown(counter[b, "p99_ms"] * 1000))
                if ((b, "patched_ms") in counter)
                    cell = sprintf("%s against %s: %.1f times faster", shown(counter[b, "patched_ms"] * 1000),
                                   shown(counter[b, "debian_ms"] * 1000), counter[b, "debian_over_patched"])
                printf "| `%s`%s | %s |\n", b, (b in about) ? ": " about[b] : "", cell
            }
            print ""
            printf "The medians of %d repetitions.", reps >para
            if ("Frame" in time)
                printf " A frame fits a vblank interval (16.68 ms) %.0f times over.", 16683.35 / time["Frame"] >para
            print "" >para
        }' "$tmp/bench.txt" >"$tmp/block"
    grep -q '^| `' "$tmp/block" || { echo "tools/readme-figures.sh: no medians from make bench" >&2; cat "$tmp/bench.txt"; exit 1; }
    echo "$(measured), RelWithDebInfo, load average $start_load at the start." >>"$tmp/para"
    wrap "$tmp/para"
    cat "$tmp/para" >>"$tmp/block"
    replace bench "$tmp/block"
}

test_mips() {
    program
    rm -rf build-mips
    start=$(date +%s.%N)
    make test-mips JOBS="$jobs" >"$tmp/mips.log" 2>&1 || { tail -n 30 "$tmp/mips.log"; exit 1; }
    clean=$(since "$start")
    tests=$(sed -n 's/^Total Test time (real) = *\([0-9.]*\) sec$/\1/p' build-mips/test-log.txt)
    start=$(date +%s.%N)
    make test-mips JOBS="$jobs" >"$tmp/mips.log" 2>&1
    rerun=$(since "$start")
    rm -rf build-mips
    start=$(date +%s.%N)
    make test-mips JOBS=2 >"$tmp/mips.log" 2>&1
    two=$(since "$start")
    cat >"$tmp/block" <<EOF
With the native program built, \`make test-mips JOBS=$jobs\` takes $clean s from a
clean \`build-mips/\` ($tests s of it the tests) and $rerun s on a rerun; with
\`JOBS=2\`, $two s from clean. $(measured), load average $(load) at the end.
EOF
    wrap "$tmp/block"
    replace test-mips "$tmp/block"
}

# make test from a clean clone of the committed tree, on two cores with
# JOBS=2, as CI runs it; its whole output is kept, and named. The run may
# fail only where the README's counts are what is off: the test of them is
# the one thing this figure mends.
tests() {
    [ -z "$(git status --porcelain --untracked-files=no)" ] ||
        echo "tools/readme-figures.sh: tests: uncommitted changes are not in the clone" >&2
    # shellcheck disable=SC2016  # a make expression, for make to expand
    emulator=${EMULATOR:-$(make -s --no-print-directory --eval 'gd-emulator: ; @echo $(abspath $(EMULATOR))' gd-emulator)}
    [ -f "$emulator" ] || { echo "tools/readme-figures.sh: tests: no console emulator; give EMULATOR=PATH/psp-emu.tar.xz" >&2; exit 1; }
    cpus=${CPUS:-0,1}
    git clone -q --no-local "$top" "$tmp/clone"
    output=${TMPDIR:-/tmp}/readme-figures-make-test.log
    start=$(date +%s.%N)
    (cd "$tmp/clone" && taskset -c "$cpus" make test JOBS=2 EMULATOR="$emulator") >"$output" 2>&1 || {
        others=$(grep -E '^  (failed|timed out|crashed|did not run)|did not run its tests|left results without' "$output" |
            grep -v '^  failed: ReadmeFigures\.CountEachSuitesTestsWithinATenth' || true)
        if [ -n "$others" ] || ! grep -q '^  failed: ReadmeFigures\.' "$output"; then
            tail -n 30 "$output"
            echo "tools/readme-figures.sh: make test failed; its output: $output" >&2
            exit 1
        fi
    }
    took=$(since "$start")
    end_load=$(load)
    rm -rf "$tmp/clone"
    # The summary's rows "  SUITE PASSED FAILED SKIPPED SECONDS s [LOG]",
    # after its heading.
    awk '
        $1 == "suite" && $2 == "passed" { table = 1; next }
        table && NF >= 6 && $6 == "s" {
            if (!rows++) {
                print ""
                print "| Suite | Tests | Skipped | Their time |"
                print "|---|---|---|---|"
            }
            printf "| %s | %d | %d | %d s |\n", $1, $2 + $3 + $4, $4, $5
        }
        END { if (rows < 2) exit 1; print "" }' "$output" >"$tmp/table" ||
        { echo "tools/readme-figures.sh: no summary in make test's output: $output" >&2; exit 1; }
    cat >"$tmp/block" <<EOF
From a clean clone, with the packages installed, \`make test JOBS=2\` on two
cores (\`taskset -c $cpus\`) took $took s, the load average $end_load at the
end. Its summary, each suite's tests and the time they took:
EOF
    wrap "$tmp/block"
    cat "$tmp/table" >>"$tmp/block"
    echo "$(measured)." >"$tmp/para"
    wrap "$tmp/para"
    cat "$tmp/para" >>"$tmp/block"
    replace tests "$tmp/block"
    echo "make test's output: $output"
}

[ $# -gt 0 ] || set -- install build screenshot stats trace record console bench bench-console test-mips tests
for name in "$@"; do
    case "$name" in
        install) install ;;
        build) build ;;
        screenshot) screenshot ;;
        stats) stats ;;
        trace) trace ;;
        record) record ;;
        console) console ;;
        bench) bench ;;
        bench-console) bench_console ;;
        test-mips) test_mips ;;
        tests) tests ;;
        *) echo "tools/readme-figures.sh: unknown figure '$name' (install, build, screenshot, stats, trace, record, console, bench, bench-console, test-mips, tests)" >&2; exit 2 ;;
    esac
done

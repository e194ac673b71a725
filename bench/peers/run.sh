#!/usr/bin/env bash
# Ray throughput and first-hit agreement of this library against POV-Ray on
# the same scenes and the same rays (bench/README.md describes the rules).
#
# Installs POV-Ray from the distribution if missing (scripts/deps.sh peers),
# builds bench_peers (Release), writes the scenes, then for REPS rounds runs,
# interleaved, every scene x size x thread count on both sides and prints the
# median rays per second of each, their ratio and the goal; last, renders
# POV-Ray's depth images at CHECK_SIZE and prints the per-pixel agreement.
#
# Environment (defaults in brackets): PEERS_REPS [5], PEERS_SIZES
# ["1024 2048"], PEERS_SCENES ["zoo cut wall spheres plate"], PEERS_THREADS [nproc],
# PEERS_CHECK_SIZE [1024], PEERS_BAND_RAYS_1 [32768] and
# PEERS_BAND_RAYS_ALL [131072]: rays of the centred band of rows shot for the
# plate on one thread and on all (its full grid takes POV-Ray an hour), and
# PEERS_JOBS [nproc]: build jobs.
set -euo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
reps=${PEERS_REPS:-5}
sizes=${PEERS_SIZES:-"1024 2048"}
scenes=${PEERS_SCENES:-"zoo cut wall spheres plate"}
all=${PEERS_THREADS:-$(nproc)}
check_size=${PEERS_CHECK_SIZE:-1024}
band_rays_1=${PEERS_BAND_RAYS_1:-32768}
band_rays_all=${PEERS_BAND_RAYS_ALL:-131072}
jobs=${PEERS_JOBS:-$(nproc)}

"$here/scripts/deps.sh" peers
build="$here/build/peers"
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKORVID_BENCH=ON -DKORVID_TESTS=OFF \
  -DKORVID_EXAMPLES=OFF > "$build.cmake.log" 2>&1 || { cat "$build.cmake.log"; exit 1; }
cmake --build "$build" -j"$jobs" --target bench_peers > "$build.build.log" 2>&1 ||
  { tail -50 "$build.build.log"; exit 1; }
peers="$build/bench/bench_peers"
work="$build/run"
rm -rf "$work"
mkdir -p "$work"
"$peers" gen "$work" probe $scenes
results="$work/results.txt"
: > "$results"

thread_counts="1"
[ "$all" -gt 1 ] && thread_counts="1 $all"

# band SCENE N THREADS: "ROW0 ROWS" of the rows both sides shoot.
band() {
  local rays=0 rows
  if [ "$1" = plate ]; then
    if [ "$3" -eq 1 ]; then rays=$band_rays_1; else rays=$band_rays_all; fi
  fi
  if [ "$rays" -le 0 ]; then echo "0 $2"; return; fi
  rows=$(( (rays + $2 - 1) / $2 ))
  [ "$rows" -gt "$2" ] && rows=$2
  echo "$(( ($2 - rows) / 2 )) $rows"
}

# pov SCENE N ROW0 ROWS THREADS [EXTRA...]: render, print "RAYS SECONDS".
pov() {
  local scene=$1 n=$2 row0=$3 rows=$4 threads=$5 log
  shift 5
  log="$work/pov-$scene-$n-$threads.log"
  (cd "$work" && povray +I"$scene.pov" +W"$n" +H"$n" +SR$((row0 + 1)) +ER$((row0 + rows)) \
     -A -D +Q0 +WT"$threads" File_Gamma=1.0 "$@") > "$log" 2>&1 ||
    { tr '\r' '\n' < "$log" | tail -20 >&2; return 1; }
  tr '\r' '\n' < "$log" | awk '
    /^Rays:/ { rays = $2 }
    /Trace Time:/ { match($0, /\(([0-9.]+) seconds\)/); secs = substr($0, RSTART + 1, RLENGTH - 10) }
    END { if (rays == "" || secs == "") exit 1; print rays, secs }'
}

median() {  # median of the numbers on stdin
  sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print 0; exit }
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

echo "peers: $(nproc) processors, $(uptime | sed 's/.*load/load/'); POV-Ray $(povray --version 2>&1 | awk '/^POV-Ray/ { print $2; exit }')"
echo "peers: $reps rounds of scenes ($scenes) x sizes ($sizes) x threads ($thread_counts), interleaved"
for rep in $(seq 1 "$reps"); do
  for scene in $scenes; do
    for n in $sizes; do
      for t in $thread_counts; do
        read -r row0 rows < <(band "$scene" "$n" "$t")
        "$peers" shoot "$work" "$scene" "$n" "$row0" "$rows" "$t" |
          awk -v k="$scene $n $t" '{ for (i = 2; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
            print "ours-" f["mode"], k, f["rate"], f["rays"], f["rows"] }' >> "$results"
        read -r prays psecs < <(pov "$scene" "$n" "$row0" "$rows" "$t" +O/dev/null)
        awk -v k="$scene $n $t" -v r="$prays" -v s="$psecs" -v rows="$row0..$((row0 + rows - 1))" \
          'BEGIN { printf "pov %s %.0f %d %s\n", k, (s > 0 ? r / s : 0), r, rows }' >> "$results"
      done
    done
  done
  echo "peers: round $rep of $reps done"
done

goal() {  # goal SCENE: the first-hit ratio goal, one thread and all
  case "$1" in
    zoo|cut|wall|spheres) echo 1 ;;
    plate) echo 20 ;;
    *) echo 1 ;;
  esac
}

echo
echo "Median of $reps interleaved runs, rays per second (POV-Ray: its reported rays / trace time)."
echo "Goals: first hit, one thread and all: every scene ratio >= 1, plate ratio >= 20; full partitions >= 0.7 of POV-Ray's first-hit rate."
for scene in $scenes; do
  for n in $sizes; do
    declare -A med=()
    for t in $thread_counts; do
      for side in ours-first ours-full pov; do
        med[$side,$t]=$(awk -v s="$side" -v k="$scene $n $t" '$1 == s && ($2 " " $3 " " $4) == k { print $5 }' \
          "$results" | median)
      done
      rowsinfo=$(awk -v k="$scene $n $t" '$1 == "pov" && ($2 " " $3 " " $4) == k { print $7; exit }' "$results")
      ratio=$(awk -v a="${med[ours-first,$t]}" -v b="${med[pov,$t]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
      g=$(goal "$scene")
      verdict=$(awk -v r="$ratio" -v g="$g" 'BEGIN { print (r >= g) ? "met" : "NOT met" }')
      full=$(awk -v a="${med[ours-full,$t]}" -v b="${med[pov,$t]}" 'BEGIN { r = (b > 0 ? a / b : 0)
        printf "%.2f (goal >= 0.7: %s)", r, (r >= 0.7) ? "met" : "NOT met" }')
      extra="goal ratio >= $g: $verdict; full/POV-Ray $full"
      if [ "$t" -ne 1 ]; then
        extra="$extra; "$(awk -v o1="${med[ours-first,1]}" -v ot="${med[ours-first,$t]}" -v p1="${med[pov,1]}" \
          -v pt="${med[pov,$t]}" -v t="$t" 'BEGIN { printf "scaling ours %.1fx, POV-Ray %.1fx of %d threads",
          (o1 > 0 ? ot / o1 : 0), (p1 > 0 ? pt / p1 : 0), t }')
      fi
      printf "%-8s %4dx%-4d rows %-11s threads=%-3d first-hit ours %10.0f  POV-Ray %10.0f  ratio %7.2f  | full partitions ours %10.0f | %s\n" \
        "$scene" "$n" "$n" "$rowsinfo" "$t" "${med[ours-first,$t]}" "${med[pov,$t]}" "$ratio" \
        "${med[ours-full,$t]}" "$extra"
    done
    unset med
  done
done

echo
echo "First-hit agreement at ${check_size}x${check_size} (POV-Ray's depth image against ours; probe: axes check):"
for scene in probe $scenes; do
  n=$check_size
  [ "$scene" = probe ] && n=256
  pov "$scene" "$n" 0 "$n" "$all" +O"$work/$scene-depth.ppm" +FP16 Declare=Depth=1 > /dev/null
  "$peers" compare "$work" "$scene" "$n" "$work/$scene-depth.ppm"
done

#!/usr/bin/env bash
# Headless Ardour 7 check of the built LV2: creates a session with the plug-in on a second track (after a
# sine generator), sets Amount 0.7, Type Sinner and Bypass on through Ardour's controls, saves it, reopens
# it and prints the values Ardour shows, then exports what the session plays and compares:
#   - the session as saved (Bypass on) plays the generator's sine unchanged (the plug-in deactivated),
#   - with Bypass off it plays the sine through Amount 0.7 / Sinner exactly as the project's renderer
#     (tarvo-render) renders that sine, once the first quarter second has passed (in Ardour the plug-in has
#     already run on the sine before the export starts; the renderer starts from silence).
# Then, from the same session: loads the factory preset "Sine Grit" through Ardour's preset mechanism,
# saves, reopens, checks that Ardour shows the values its presets.ttl entry holds and that the export plays
# them as tarvo-render does; and automates Amount (a step from 0.2 to 0.9 at one second, a 10 ms ramp,
# state Play), saves, reopens, checks the value the port gets while the transport rolls on either side of
# the step, and that the export plays each side as tarvo-render plays that side's constant Amount (from a
# quarter second after the start and after the step on).
# Usage: tests/ardour/ardour-session-check.sh [BUILD_DIR]   (default build/dev; the LV2 and tarvo-render
# must be built there). Installs Ardour (Debian 12: 7.3) with apt-get when ardour7-lua is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(realpath "${1:-$here/../../build/dev}")
bundle="$build/MorvishTarvoX_artefacts/Release/LV2/Morvish Tarvo X.lv2"
render="$build/tools/render/tarvo-render"
[[ -d "$bundle" && -x "$render" ]] || { echo "no LV2 bundle or tarvo-render in $build: build them first" >&2; exit 2; }

if ! command -v ardour7-lua >/dev/null || ! command -v python3 >/dev/null; then
    sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get install -y --no-install-recommends ardour python3
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvo-ardour-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Only this bundle: an installed copy of the plug-in must not be the one Ardour loads.
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/"
export LV2_PATH="$work/lv2"
export TARVO_SESSION_DIR="$work/session"
export TARVO_ARDOUR_SCRIPTS="$here"   # the Lua scripts load session-common.lua from here
# Every Ardour call is bounded: a hang fails the check instead of stopping it.
ardour() { timeout 120 "$@" 2>&1 | grep -v -e '^\[WARNING\]: No synth' -e '^Butler drops' -e 'direct dispatch of call slot' || true; }

created=$(ardour ardour7-lua "$here/create-session.lua")
echo "$created"
grep -q '^set: ' <<<"$created" || { echo "FAIL: the session with the plug-in could not be made" >&2; exit 1; }
# Ardour 7.3's Lua bindings cannot add a location: the session range (two seconds) goes into the file.
session="$TARVO_SESSION_DIR/check.ardour"
grep -q '<Locations/>' "$session" || { echo "unexpected session file: no empty <Locations/>" >&2; exit 1; }
sed -i 's#<Locations/>#<Locations><Location id="990001" name="session" start="a0" end="a564480000" flags="IsSessionRange" locked="0" timestamp="0" cue="0"/></Locations>#' "$session"
echo "saved port values:"
grep -o '<Port symbol="\(drive\|bypass\|type\)" value="[^"]*"/>' "$session" | sed 's/^/  /'

shown=$(ardour ardour7-lua "$here/reopen-session.lua")
echo "$shown"
status=0
grep -q '^shown: Amount 0.700000 Type Sinner Bypass 1$' <<<"$shown" || { echo "FAIL: Ardour shows other values after reopening" >&2; status=1; }

for snapshot in check dry wet; do
    ardour timeout 120 ardour7-export -b float -o "$work/$snapshot.wav" "$TARVO_SESSION_DIR" "$snapshot" >/dev/null
    [[ -s "$work/$snapshot.wav" ]] || { echo "FAIL: the export of $snapshot wrote nothing" >&2; exit 1; }
done
"$render" --no-progress -a 0.7 -t Sinner -b 32 -o "$work/expected.wav" "$work/dry.wav" >/dev/null

echo "reopened session (Bypass on) against the plug-in deactivated:"
python3 "$here/compare-wav.py" --same "$work/check.wav" "$work/dry.wav" || { echo "FAIL: Bypass on does not play the input" >&2; status=1; }
echo "Bypass off against tarvo-render -a 0.7 -t Sinner of the same input:"
python3 "$here/compare-wav.py" --same "$work/wet.wav" "$work/expected.wav" 0.25 || { echo "FAIL: Amount 0.7 / Sinner do not play as the renderer renders them" >&2; status=1; }
echo "Bypass off against the input:"
python3 "$here/compare-wav.py" --differ "$work/wet.wav" "$work/dry.wav" || { echo "FAIL: Bypass off plays the input unchanged" >&2; status=1; }

# A factory preset loaded through Ardour's own preset mechanism: after saving and reopening, the controls
# show the values its presets.ttl entry holds, and the export plays them as the renderer renders them.
preset="Sine Grit"
values=$(python3 "$here/preset-values.py" "$bundle" "$preset") || { echo "FAIL: no values for the preset $preset" >&2; exit 1; }
echo "presets.ttl, $preset: $values"
read -r presetAmount presetBypass presetType <<<"$(sed 's/[a-z]*=//g' <<<"$values")"
presetTypeNumber=$(awk -v t="$presetType" 'BEGIN { printf "%d", t * 24 + 0.5 }')   # Type n sits at n/24
loaded=$(TARVO_PRESET="$preset" ardour ardour7-lua "$here/load-preset.lua")
echo "$loaded"
grep -q '^loaded preset: ' <<<"$loaded" || { echo "FAIL: Ardour did not load the preset $preset" >&2; exit 1; }
shown=$(TARVO_SNAPSHOT=preset ardour ardour7-lua "$here/show-session.lua")
echo "$shown"
expected=$(printf 'shown: Amount %.6f Type %.6f ([^ ]*) Bypass %.0f' "$presetAmount" "$presetType" "$presetBypass")
grep -qx "$expected" <<<"$shown" || { echo "FAIL: after the preset Ardour shows other values than presets.ttl holds" >&2; status=1; }
ardour timeout 120 ardour7-export -b float -o "$work/preset.wav" "$TARVO_SESSION_DIR" preset >/dev/null
[[ -s "$work/preset.wav" ]] || { echo "FAIL: the export of preset wrote nothing" >&2; exit 1; }
args=(-a "$presetAmount" -t "$presetTypeNumber")
[[ $presetBypass == 0* ]] || args+=(--bypass)
"$render" --no-progress "${args[@]}" -b 32 -o "$work/preset-expected.wav" "$work/dry.wav" >/dev/null
echo "after the preset against tarvo-render ${args[*]} of the same input:"
python3 "$here/compare-wav.py" --same "$work/preset.wav" "$work/preset-expected.wav" 0.25 || { echo "FAIL: the preset does not play as the renderer renders its values" >&2; status=1; }

# Amount automated (state Play) with a step at one second (a 10 ms ramp): the export must play each side of the step as
# the renderer renders that side's constant Amount (Type Sinner), once a quarter second has passed since the
# step; and the value Ardour gives the port while rolling, read within 0.4 s after 0.5 s and 1.5 s (far
# from the ramp), must follow the list.
before=0.2 after=0.9
automated=$(TARVO_AMOUNT_BEFORE=$before TARVO_AMOUNT_AFTER=$after ardour ardour7-lua "$here/automate-session.lua")
echo "$automated"
grep -q '^automated: ' <<<"$automated" || { echo "FAIL: Amount could not be automated" >&2; exit 1; }
shown=$(TARVO_SNAPSHOT=automated ardour ardour7-lua "$here/show-session.lua")
echo "$shown"
for pair in "0.5 $before" "1.5 $after"; do
    read -r at amount <<<"$pair"
    grep -q "^playing: at ${at%.*}\.[5-8][0-9] s the port has Amount $(printf %.6f "$amount"), the control shows $(printf %.6f "$amount")$" <<<"$shown" ||
        { echo "FAIL: while rolling past $at s the port does not have Amount $amount" >&2; status=1; }
done
ardour timeout 120 ardour7-export -b float -o "$work/automated.wav" "$TARVO_SESSION_DIR" automated >/dev/null
[[ -s "$work/automated.wav" ]] || { echo "FAIL: the export of automated wrote nothing" >&2; exit 1; }
for amount in $before $after; do
    "$render" --no-progress -a "$amount" -t Sinner -b 32 -o "$work/amount-$amount.wav" "$work/dry.wav" >/dev/null
done
echo "automated, before the step, against tarvo-render -a $before -t Sinner:"
python3 "$here/compare-wav.py" --same "$work/automated.wav" "$work/amount-$before.wav" 0.25 0.98 || { echo "FAIL: before the step the automation does not play Amount $before" >&2; status=1; }
echo "automated, after the step, against tarvo-render -a $after -t Sinner:"
python3 "$here/compare-wav.py" --same "$work/automated.wav" "$work/amount-$after.wav" 1.25 || { echo "FAIL: after the step the automation does not play Amount $after" >&2; status=1; }
echo "automated, after the step, against Amount $before:"
python3 "$here/compare-wav.py" --differ "$work/automated.wav" "$work/amount-$before.wav" 1.25 || { echo "FAIL: the step changes nothing" >&2; status=1; }

[[ $status -eq 0 ]] && echo "PASS: Ardour keeps and plays the plug-in's values, its presets and its automation" || echo "FAIL"
exit $status

#!/usr/bin/env bash
# Pictures of the real program's screens for the README: Lanzor runs in an
# 80x25 tmux pane, is driven by keys to the main menu and the WAD picker, and
# each screen is read back with its colours and written as SVG.
#   tools/screenshots.sh [LANZOR [OUTDIR]]
# LANZOR defaults to a release build made here, OUTDIR to docs/.
set -euo pipefail
here=$(CDPATH= cd -- "$(dirname -- "$0")/.." && pwd)
bin=${1:-}
out=${2:-$here/docs}
if [[ -z $bin ]]; then
    . "$here/tools/setup.sh"
    buildable_path "$here" || exit 1
    need_packages cmake g++ make libncurses-dev tmux
    cmake -S "$here" -B "$here/build/release" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$here/build/release" --target lanzor -j"$(nproc)" >/dev/null
    bin=$here/build/release/launcher/lanzor
fi
mkdir -p "$out"
out=$(realpath "$out")
. "$here/tests/support/tmux.sh" "$bin"

# VGA's sixteen colours, by ANSI colour index (the order the terminal uses).
palette=(000000 aa0000 00aa00 aa5500 0000aa aa00aa 00aaaa aaaaaa
         555555 ff5555 55ff55 ffff55 5555ff ff55ff 55ffff ffffff)
cw=10 ch_h=20  # one cell, in pixels

esc() {
    local s=${1//&/&amp;}
    s=${s//</&lt;}
    s=${s//>/&gt;}
    printf '%s' "$s"
}

# The run of glyphs gathered so far, each in its own cell.
text_run() {
    texts+=("$(printf '<text x="%d" y="%d" fill="#%s" textLength="%d" lengthAdjust="spacingAndGlyphs">%s</text>' \
        "$run_x" $((y * ch_h - 5)) "${palette[run_fg]}" $((${#run_text} * cw)) "$(esc "$run_text")")")
    run_text=""
}

# The rectangles, by half-row (the upper or lower half of a text row): each
# run of one colour along it is one rectangle, stretched down while the
# half-rows below have the same run, so that no two rectangles of one colour
# meet; a viewer that scales the picture shows a seam where they do.
# open["x1 x2 colour"] is the half-row where that run's rectangle began;
# rects holds "y x width height colour", to be sorted into a stable order.
declare -A open
close_runs() {  # the half-row just read; the keys of its runs follow
    local h=$1 key x1 x2 colour
    shift
    declare -A next=()
    for key; do next[$key]=${open[$key]:-$h}; done
    for key in "${!open[@]}"; do
        [[ -n ${next[$key]:-} ]] && continue
        read -r x1 x2 colour <<<"$key"
        rects+=("$(((open[$key] - 1) * ch_h / 2)) $(((x1 - 1) * cw)) $(((x2 - x1 + 1) * cw)) $(((h - open[$key]) * ch_h / 2)) $colour")
    done
    open=()
    for key in "${!next[@]}"; do open[$key]=${next[$key]}; done
}
half_row() {  # half-row number, then the colour of each of its 80 cells
    local h=$1 x start=1 keys=()
    shift
    local -a c=("" "$@" -1)
    for ((x = 2; x <= 81; x++)); do
        [[ ${c[x]} == "${c[start]}" ]] && continue
        ((c[start] == 0)) || keys+=("$start $((x - 1)) ${c[start]}")
        start=$x
    done
    close_runs "$h" "${keys[@]}"
}

# The pane as SVG: backgrounds and the block glyphs as rectangles (fonts leave
# gaps between them), marked crispEdges so that no edge is blended; the rest
# as text in runs of one colour. The cursor is drawn as the terminal's block,
# the cell's colours swapped.
svg_of_pane() {  # title
    local y x cx cy run_fg run_x run_text f b c t upper lower rect
    local -a rects=() texts=() uppers lowers
    open=()
    cx=$(pane '#{cursor_x}') cy=$(pane '#{cursor_y}')
    local cursor_on=$(pane '#{cursor_flag}')
    for ((y = 1; y <= 25; y++)); do
        read_row "$y"
        run_text="" run_fg="" run_x=0 uppers=() lowers=()
        for ((x = 1; x <= 80; x++)); do
            c=${ch[x]:- } f=${fg[x]:--1} b=${bg[x]:--1}
            ((f >= 0)) || f=7
            ((b >= 0)) || b=0
            if ((cursor_on && x - 1 == cx && y - 1 == cy)); then
                t=$f f=$b b=$t
            fi
            upper=$b lower=$b
            case $c in
                █) upper=$f lower=$f c=" " ;;
                ▀) upper=$f c=" " ;;
                ▄) lower=$f c=" " ;;
            esac
            uppers+=("$upper") lowers+=("$lower")
            # Runs of text break at a blank or a colour change.
            if [[ -n $run_text && ($c == " " || $f != "$run_fg") ]]; then
                text_run
            fi
            if [[ $c != " " ]]; then
                [[ -n $run_text ]] || run_fg=$f run_x=$(((x - 1) * cw))
                run_text+=$c
            fi
        done
        [[ -z $run_text ]] || text_run
        half_row $((2 * y - 1)) "${uppers[@]}"
        half_row $((2 * y)) "${lowers[@]}"
    done
    close_runs 51
    printf '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" role="img">\n' \
        $((80 * cw)) $((25 * ch_h)) $((80 * cw)) $((25 * ch_h))
    printf '<title>%s</title>\n' "$(esc "$1")"
    printf '<g shape-rendering="crispEdges">\n<rect width="100%%" height="100%%" fill="#000000"/>\n'
    printf '%s\n' "${rects[@]}" | sort -n -k1,1 -k2,2 | while read -r y x w h colour; do
        printf '<rect x="%d" y="%d" width="%d" height="%d" fill="#%s"/>\n' "$x" "$y" "$w" "$h" "${palette[colour]}"
    done
    printf '</g>\n<g font-family="DejaVu Sans Mono, Menlo, Consolas, monospace" font-size="16">\n'
    printf '%s\n' "${texts[@]}"
    printf '</g>\n</svg>\n'
}

# A DOOM directory with a few WADs.
for wad in E1NEW.WAD SOUNDS.WAD AV.WAD HR.WAD MM.WAD SPEED.WAD CHEX.WAD; do
    : >"$work/$wad"
done

run_lanzor 80 25 "$work" -u COMSPEC
wait_for "the title" has_text 'Press Any Key'
keys x
wait_for "the main menu" has_text '(Level Selection)'
wait_for "the cursor on the first option" cursor_at 6 4
at() { wait_for "the cursor at ($1,$2)" cursor_at "$1" "$2"; }
keys Space
keys Right; at 44 4
keys Down Down; at 44 6
keys Space
keys Left; at 6 6
keys Down Down Down Down; at 6 17
keys Space 1 5 0
keys Down Down Down; at 6 20
keys Space 1 3
keys Down; at 6 21
keys Space
wait_for "the picker" has_text 'E1NEW.WAD'
sleep 0.2
keys Space Down Space Down Down
sleep 0.3
svg_of_pane "Lanzor: the WAD picker" >"$out/picker.svg"
keys Escape
wait_for "the menu back" has_text '(Level Selection)'
at 6 21
sleep 0.3
svg_of_pane "Lanzor: the main menu" >"$out/menu.svg"
keys q
expect_exit 0
echo "wrote $out/menu.svg and $out/picker.svg"

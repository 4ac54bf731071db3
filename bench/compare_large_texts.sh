#!/bin/bash
# The large-text benchmark: plain texts made here, each converted by to_pdf --text into one PDF, printing
# each run's result line (wall time, peak memory), the pages of the PDF and whether its last line is the
# text's last line. The texts: prose of 8 and 11 MB (lines of twelve words), 200,000 and 1,500,000 short
# lines (2.3 and 18 MB, past the 3,100 Letter pages that Qt's text layout holds at once; the second takes
# about as long as the kit allows one document, 60 s), 11 MB of prose in paragraphs of about 90,000 characters,
# and 11 MB of prose in a single paragraph.
#
# bench/compare_large_texts.sh BUILD_DIR [WORK_FOLDER]
set -euo pipefail
build=${1:?usage: compare_large_texts.sh BUILD_DIR [WORK_FOLDER]}
work=${2:-$(mktemp -d)}
mkdir -p "$work"

python3 - "$work" <<'PY'
import random, sys
folder = sys.argv[1]
words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "theta", "kappa", "lambda", "sigma", "omega"]

def prose(size, rng):
    lines, total = [], 0
    while total < size:
        line = " ".join(rng.choice(words) for _ in range(12))
        lines.append(line)
        total += len(line) + 1
    lines.append("The last line.")
    return lines

for name, size in (("prose-8mb", 8 << 20), ("prose-11mb", 11 << 20)):
    with open(f"{folder}/{name}.txt", "w") as out:
        out.write("\n".join(prose(size, random.Random(1))) + "\n")
for count in (200000, 1500000):
    with open(f"{folder}/short-lines-{count}.txt", "w") as out:
        out.write("".join(f"line {i}\n" for i in range(1, count)) + "The last line.\n")
with open(f"{folder}/paragraphs-100k-11mb.txt", "w") as out:
    lines = prose(11 << 20, random.Random(3))
    out.write("\n".join(" ".join(lines[i:i + 1200]) for i in range(0, len(lines), 1200)) + "\n")
with open(f"{folder}/one-paragraph-11mb.txt", "w") as out:
    out.write(" ".join(prose(11 << 20, random.Random(2))) + "\n")
PY

for text in prose-8mb prose-11mb short-lines-200000 short-lines-1500000 paragraphs-100k-11mb one-paragraph-11mb; do
    echo "== $text ($(stat -c %s "$work/$text.txt") bytes)"
    rm -f "$work/$text.pdf"
    "$build/bench/to_pdf" --text --single "$work/$text.pdf" "$work/$text.txt" 2>"$work/$text.err" || true
    grep -v XDG_RUNTIME_DIR "$work/$text.err" || true
    if [ -f "$work/$text.pdf" ]; then
        pages=$(qpdf --show-npages "$work/$text.pdf")
        last=$(pdftotext -f "$pages" -l "$pages" "$work/$text.pdf" - | grep -c "The last line." || true)
        echo "pages=$pages last_line_on_last_page=$last"
    fi
done

#!/usr/bin/python3
"""Writes a program's help PDF from its text source with python3-reportlab.

usage: make_help.py SOURCE.txt OUTPUT.pdf

The source is UTF-8 text: "# " starts the title, "## " a section heading, "- " an item
of a list, a blank line ends a paragraph; other lines are joined into paragraphs. The
PDF uses the DejaVu fonts (fonts-dejavu-core), so Cyrillic text is set as it is, and it
carries real text, so that a reader (pdftotext) finds the headings again. The output
depends only on the source: the creation date and the document id are fixed.
"""

import sys
from xml.sax.saxutils import escape

from reportlab.lib.pagesizes import A4
from reportlab.lib.styles import ParagraphStyle
from reportlab.lib.units import mm
from reportlab.pdfbase import pdfmetrics
from reportlab.pdfbase.ttfonts import TTFont
from reportlab.platypus import ListFlowable, ListItem, Paragraph, SimpleDocTemplate, Spacer

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"


def blocks(lines):
    """(kind, text) pieces: title, heading, paragraph, item."""
    para = []

    def flush():
        if para:
            yield ("paragraph", " ".join(para))
            para.clear()

    for raw in lines:
        line = raw.rstrip("\n").rstrip()
        if line.startswith("## "):
            yield from flush()
            yield ("heading", line[3:].strip())
        elif line.startswith("# "):
            yield from flush()
            yield ("title", line[2:].strip())
        elif line.startswith("- "):
            yield from flush()
            yield ("item", line[2:].strip())
        elif not line.strip():
            yield from flush()
        elif para is not None and para and False:
            pass
        else:
            # A continuation of a list item is indented; of a paragraph, not.
            para.append(line.strip())
    yield from flush()


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    source, output = sys.argv[1], sys.argv[2]
    pdfmetrics.registerFont(TTFont("DejaVuSans", FONT_DIR + "DejaVuSans.ttf"))
    pdfmetrics.registerFont(TTFont("DejaVuSans-Bold", FONT_DIR + "DejaVuSans-Bold.ttf"))
    body = ParagraphStyle("body", fontName="DejaVuSans", fontSize=10.5, leading=14, spaceAfter=6)
    title = ParagraphStyle("title", fontName="DejaVuSans-Bold", fontSize=18, leading=22, spaceAfter=12)
    heading = ParagraphStyle("heading", fontName="DejaVuSans-Bold", fontSize=13, leading=17, spaceBefore=10,
                             spaceAfter=6)
    with open(source, encoding="utf-8") as f:
        pieces = list(blocks(f))
    story, items, doc_title = [], [], ""

    def flush_items():
        if items:
            story.append(ListFlowable([ListItem(Paragraph(escape(t), body), leftIndent=12) for t in items],
                                      bulletType="bullet", start="•", leftIndent=12))
            items.clear()

    for kind, text in pieces:
        if kind == "item":
            items.append(text)
            continue
        flush_items()
        if kind == "title":
            doc_title = doc_title or text
            story.append(Paragraph(escape(text), title))
        elif kind == "heading":
            story.append(Paragraph(escape(text), heading))
        else:
            story.append(Paragraph(escape(text), body))
    flush_items()
    story.append(Spacer(1, 4 * mm))
    doc = SimpleDocTemplate(output, pagesize=A4, leftMargin=20 * mm, rightMargin=20 * mm, topMargin=18 * mm,
                            bottomMargin=18 * mm, title=doc_title, author="Orvane", creator="make_help.py",
                            invariant=1)
    doc.build(story)
    return 0


if __name__ == "__main__":
    sys.exit(main())

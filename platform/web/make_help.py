#!/usr/bin/env python3
"""Makes the site's help page from a Markdown file of docs/.

Usage: make_help.py SOURCE.md TEMPLATE.html.in OUTPUT.html

The template's $title becomes the text of the file's first heading and
$body the file converted to HTML (tables included).
"""
import html
import re
import string
import sys

import markdown


def main(source_path, template_path, output_path):
    with open(source_path, encoding="utf-8") as source:
        text = source.read()
    heading = re.search(r"^# (.+)$", text, re.MULTILINE)
    if heading is None:
        sys.exit(f"{source_path}: no '# ' heading to take the page's title from")
    body = markdown.markdown(text, extensions=["tables"], output_format="html")
    with open(template_path, encoding="utf-8") as template:
        page = string.Template(template.read()).substitute(title=html.escape(heading.group(1)), body=body)
    with open(output_path, "w", encoding="utf-8") as output:
        output.write(page)


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    main(*sys.argv[1:])

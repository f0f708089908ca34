#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# check_translations.py LRELEASE TS_FILE...
# Fails on any translation that would show the user something else than the text's meaning in
# their language: an unfinished or empty entry (lrelease leaves it out, so the Traditional Chinese
# source would appear), a placeholder (%1, %f) lost or added, a status hint that lost its "|", or
# line breaks and edge spaces that differ from the source's (a line or a paragraph is added to a
# message). A text with a count has each of its plural forms checked so. Each file must also build
# with lrelease, which reports nothing unfinished.
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r'%(?:\d+|[a-z])')


def edges(text):
    """What joined texts rely on: the hint bar, the line breaks at either end and whether a space
    is there (a separator may gain one: "、" is ", ")."""
    lead = re.match(r'[\s|]*', text).group(0)
    trail = re.search(r'\s*$', text).group(0)
    return lead.replace(' ', ''), lead.startswith(' ') or None, trail.replace(' ', ''), trail.endswith(' ') or None


def edges_kept(source, text):
    want, have = edges(source), edges(text)
    return want[0] == have[0] and want[2] == have[2] and (not want[1] or have[1]) and (not want[3] or have[3])


def check_text(where, source, text):
    if not text:
        return [f'{where}: empty translation']
    problems = []
    if sorted(PLACEHOLDER.findall(source)) != sorted(PLACEHOLDER.findall(text)):
        problems.append(f'{where}: placeholders differ in {text!r}')
    if not edges_kept(source, text):
        problems.append(f'{where}: edges (spaces, line breaks, "|") differ in {text!r}')
    if source.count('\n') > 0 and text.count('\n') == 0:
        problems.append(f'{where}: the line breaks are lost in {text!r}')
    return problems


def check_file(lrelease, path):
    problems = []
    root = ET.parse(path).getroot()
    if root.get('sourcelanguage') != 'zh_TW':
        problems.append(f'{path}: the source language is not zh_TW')
    count = 0
    for context in root.iter('context'):
        name = context.findtext('name')
        for message in context.iter('message'):
            count += 1
            source = message.findtext('source') or ''
            translation = message.find('translation')
            where = f'{path}: {name}: {source!r}'
            text = translation.text or '' if translation is not None else ''
            kind = translation.get('type') if translation is not None else 'missing'
            if kind in ('unfinished', 'missing'):
                problems.append(f'{where}: unfinished')
                continue
            if kind in ('obsolete', 'vanished'):
                continue
            # A text with a count (%n) has a form for each plural of the language, each checked.
            forms = ([form.text or '' for form in translation.findall('numerusform')]
                     if message.get('numerus') == 'yes' else [text])
            if not forms:
                problems.append(f'{where}: no plural forms')
            for text in forms:
                problems += check_text(where, source, text)
    if count == 0:
        problems.append(f'{path}: no messages')
    with tempfile.NamedTemporaryFile(suffix='.qm') as qm:
        run = subprocess.run([lrelease, path, '-qm', qm.name], capture_output=True, text=True)
        report = run.stdout + run.stderr
        if run.returncode != 0 or not re.search(r'\b0 unfinished', report) or 'untranslated' in report:
            problems.append(f'{path}: lrelease: {report.strip()}')
    return problems


def main():
    lrelease, files = sys.argv[1], sys.argv[2:]
    problems = [problem for path in files for problem in check_file(lrelease, path)]
    for problem in problems:
        print(problem)
    print(f'{len(files)} translation files, {len(problems)} problems')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())

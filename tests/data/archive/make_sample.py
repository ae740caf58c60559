#!/usr/bin/env python3
"""Writes sample.txt token by token from the archive rules, independently of the C++ writer.

Rules: header "22 serialization::archive 3"; every token after the first is preceded by one
blank; a class record "tracking version" precedes a class's first body (a collection of
primitive items, such as a vector of int, has none); collections are a
count without an item version; a wide string is its UTF-16 unit count, a blank and the raw
UTF-16LE bytes; doubles in scientific notation with 17 significant digits, floats with 9;
a binary block is a newline, a newline and base64; the archive ends with a newline.
"""
import base64, pathlib

def wide(s):
    b = s.encode('utf-16-le')
    return str(len(b) // 2).encode() + b' ' + b

tokens = [b'22', b'serialization::archive', b'3']
# sample (version 27): class record
tokens += [b'0', b'27']
# name
tokens += [wide('Gr\u00fc\u00dfe \U0001F3B5\nline two')]
# empty wide string
tokens += [wide('')]
# std::vector<row>: class record of the vector, count, class record of row, rows
tokens += [b'0', b'0', b'2', b'0', b'0']
tokens += [b'1', b'2', b'1', b'2']                 # row{id 1, cells: 2 items}
tokens += [b'2', b'0']                             # row{id 2, no cells}
# std::map<int, std::vector<int>>: record, count, record of the pair, pairs
tokens += [b'0', b'0', b'2', b'0', b'0', b'1', b'1', b'5', b'2', b'0']
# std::set<std::wstring>: record, count, items in order
tokens += [b'0', b'0', b'3', wide(' blank '), wide('tab\tand\nfeed'), wide('\u00e9t\u00e9')]
# double 0.1 and -2.5, float 0.5
tokens += [b'1.00000000000000006e-01', b'-2.50000000000000000e+00', b'5.000000000e-01']
out = b' '.join(tokens)
# binary block of 5 bytes
out += b'\n\n' + base64.b64encode(bytes([0, 10, 32, 255, 7])) + b'\n'
pathlib.Path(__file__).with_name('sample.txt').write_bytes(out)

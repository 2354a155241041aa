#pragma once
// The reversible codec for ini credentials and legacy stored passwords: every byte
// XOR a one-byte key, written as two upper-case hex digits. The key is a build
// setting (TIVRA_CODEC_KEY) shared by every deliverable of one build; the environment
// variable TIVRA_CODEC_KEY (a number, decimal or 0x-hex) overrides it at run time.

#include <QString>

QString EncodePassword(const QString& text);
// Empty when any pair is not hexadecimal; a trailing odd character is ignored.
QString DecodePassword(const QString& text);

// The key in force.
unsigned char CodecKey();

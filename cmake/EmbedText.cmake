# cmake -DINPUT=<file> -DOUTPUT=<header> -DNAME=<identifier> -P EmbedText.cmake
# Writes a header holding the file's text as a raw string literal.
file(READ "${INPUT}" text)
file(WRITE "${OUTPUT}.tmp" "// Generated from ${INPUT}. Do not edit.\n#pragma once\n\ninline constexpr const char ${NAME}[] = R\"TAVRO_TEXT(${text})TAVRO_TEXT\";\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

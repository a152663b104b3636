# Writes a text file with CR LF line ends, as Notepad and `type` show them best:
# cmake -DIN=... -DOUT=... -P windows_text.cmake
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")

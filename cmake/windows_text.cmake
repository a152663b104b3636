# Writes a text file with CR LF line ends, as Notepad and `type` show them best; a text with
# any byte beyond ASCII gets a UTF-8 byte-order mark, without which Notepad may take it for the
# ANSI code page: cmake -DIN=... -DOUT=... -P windows_text.cmake
cmake_minimum_required(VERSION 3.25)
file(READ ${IN} text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
if(text MATCHES "[^\t\r\n -~]")
  string(ASCII 239 187 191 byte_order_mark)
  string(PREPEND text "${byte_order_mark}")
endif()
file(WRITE ${OUT} "${text}")

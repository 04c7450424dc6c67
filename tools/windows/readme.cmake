# readme.cmake -- the zip's README: @VERSION@ replaced, Windows line ends.
#
# Run as: cmake -DINPUT=README.txt -DOUTPUT=file -DVERSION=x.y -P readme.cmake

cmake_minimum_required(VERSION 3.25)

file(READ "${INPUT}" text)
string(REPLACE "@VERSION@" "${VERSION}" text "${text}")
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${OUTPUT}" "${text}")

// Pictures: the templates a Paradox validity check may require of a field's text. A picture is
// read character by character:
//   #  a digit             ?  a letter            &  a letter (entered in upper case)
//   ~  a letter (entered in lower case)           @  any character
//   !  any character (entered in upper case)     ;x the character x itself
//   *x any number of x     *nx  n times x         [p]  p or nothing
//   {p,q,...}  one of the pictures p, q ...       any other character: itself.
// A text matches a picture when the picture can spell it out whole; letters, those the picture
// would convert and its own, are taken in either case.
#pragma once

#include <string_view>

namespace zde::standard {

// False for a picture that does not parse: an unclosed or unopened bracket or brace, a ';' or
// '*' with nothing after it.
bool IsValidPicture(std::string_view picture);
// True when text matches the (valid) picture.
bool MatchesPicture(std::string_view picture, std::string_view text);

}  // namespace zde::standard

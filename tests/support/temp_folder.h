// A fresh temporary program folder, removed with its content at the end of the test.
#pragma once
#include <string>

namespace nivalo {

namespace testing_support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& native() const { return native_; }  // ends in '/'
  std::u16string device() const;                           // device form, ends in '\'
  std::string Path(const std::string& relative) const { return native_ + relative; }
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  void MakeDir(const std::string& relative) const;

 private:
  std::string native_;
};

}  // namespace testing_support

}  // namespace nivalo

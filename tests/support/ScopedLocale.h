#pragma once

#include <QLocale>
#include <optional>

namespace Tavric {

// Sets Qt's default locale while it lives and puts the one before back, even when a test fails
// half-way.
class ScopedLocale {
 public:
  ScopedLocale() = default;
  explicit ScopedLocale(const QLocale& locale) { Set(locale); }
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  ~ScopedLocale() { Restore(); }

  void Set(const QLocale& locale) {
    if (!Previous) Previous = QLocale();
    QLocale::setDefault(locale);
  }

  void Restore() {
    if (Previous) QLocale::setDefault(*Previous);
    Previous.reset();
  }

 private:
  std::optional<QLocale> Previous;
};

}  // namespace Tavric

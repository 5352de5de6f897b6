/*
 * Makes the temporary password from the current options and swaps it in on request, and decides
 * from three options whether hide_cm holds. Changing an option leaves the current password as it
 * is until update_temporary_password runs.
 */
#include "libs/qel_common/src/config/temporary_password.h"

#include <utility>

#include "libs/qel_common/src/config/config.h"
#include "libs/qel_common/src/config/permanent_password_setting.h"

namespace qel_common::password_security {

using config::Config;

std::string get_auto_password() {
  std::string length_option = Config::get_option("temporary-password-length");
  // The text is compared whole and not parsed as a number, so "12" or " 8" gives 6.
  size_t length = length_option == "10" ? 10 : length_option == "8" ? 8 : 6;
  bool digits = Config::get_option("allow-numeric-one-time-password") == "Y";
  return Config::get_auto_password_with_chars(length,
                                              digits ? DIGIT_CHARS : config::PASSWORD_CHARS);
}

void update_temporary_password() {
  // Made before the lock is taken, so the lock is held for the swap alone.
  std::string password = get_auto_password();
  CURRENT_TEMPORARY_PASSWORD.set(std::move(password));
}

std::string temporary_password() { return CURRENT_TEMPORARY_PASSWORD.get(); }

bool hide_cm() {
  // An unset or differently spelled option makes the result false, so hiding needs all three set
  // explicitly.
  return Config::get_option("approve-mode") == "password" &&
         Config::get_option("verification-method") == "use-permanent-password" &&
         Config::get_option("allow-hide-cm") == "Y";
}

}  // namespace qel_common::password_security

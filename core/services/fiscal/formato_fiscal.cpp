// Formatação dos valores dos documentos INI fiscais (ver formato_fiscal.hpp).
#include "core/services/fiscal/formato_fiscal.hpp"

namespace quelta::fiscal {

std::string quantia(const std::optional<Decimal>& v, int casas) {
  if (!v) return "0.00";
  return v->quantizar(casas, Arredondamento::HALF_EVEN).texto();
}

std::tm hora_local(const Instante& t) {
  // Divisão para baixo: instantes antes de 1970 não caem no segundo seguinte.
  int64_t s = t.micros() / 1000000 - (t.micros() % 1000000 < 0 ? 1 : 0);
  std::time_t segundos = static_cast<std::time_t>(s);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &segundos);
#else
  localtime_r(&segundos, &local);
#endif
  return local;
}

std::string data_hora_br(const std::tm& t) {
  char b[32];
  std::strftime(b, sizeof b, "%d/%m/%Y %H:%M:%S", &t);
  return b;
}

std::string data_br(const std::tm& t) {
  char b[16];
  std::strftime(b, sizeof b, "%d/%m/%Y", &t);
  return b;
}

}  // namespace quelta::fiscal

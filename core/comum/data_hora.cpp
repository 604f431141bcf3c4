// Datas e instantes com aritmética gregoriana proléptica própria (dias desde 1970-01-01), sem
// locale nem timegm: o resultado não pode variar com o fuso ou o idioma da máquina.
// Anos aceitos: 1 a 9999, como nas datas do Python que o programa de ponto de venda usa.
#include "core/comum/data_hora.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "core/comum/erros.hpp"
#include "core/comum/texto.hpp"

namespace quelta {

namespace {

constexpr int64_t MICROS_POR_DIA = 86400LL * 1000000LL;

// Algoritmo de Howard Hinnant (days_from_civil): conta em eras de 400 anos começando em março,
// assim o dia 29 de fevereiro fica no fim do ano da conta e não precisa de caso especial.
int64_t dias_de_civil(int64_t a, int m, int d) {
  a -= m <= 2;
  const int64_t era = (a >= 0 ? a : a - 399) / 400;
  const int64_t ano_da_era = a - era * 400;
  const int64_t dia_do_ano = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t dia_da_era = ano_da_era * 365 + ano_da_era / 4 - ano_da_era / 100 + dia_do_ano;
  return era * 146097 + dia_da_era - 719468;
}

void civil_de_dias(int64_t z, int64_t& a, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dia_da_era = z - era * 146097;
  const int64_t ano_da_era =
      (dia_da_era - dia_da_era / 1460 + dia_da_era / 36524 - dia_da_era / 146096) / 365;
  const int64_t dia_do_ano = dia_da_era - (365 * ano_da_era + ano_da_era / 4 - ano_da_era / 100);
  const int64_t mp = (5 * dia_do_ano + 2) / 153;
  d = static_cast<int>(dia_do_ano - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  a = ano_da_era + era * 400 + (m <= 2);
}

bool bissexto(int64_t a) { return (a % 4 == 0 && a % 100 != 0) || a % 400 == 0; }

int dias_mes(int64_t a, int m) {
  static constexpr int DIAS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && bissexto(a) ? 29 : DIAS[m - 1];
}

bool data_existe(int64_t a, int m, int d) {
  return a >= 1 && a <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= dias_mes(a, m);
}

// Limites dos instantes representáveis: 0001-01-01 00:00 até 9999-12-31 23:59:59.999999.
const int64_t MICROS_MINIMO = dias_de_civil(1, 1, 1) * MICROS_POR_DIA;
const int64_t MICROS_MAXIMO = dias_de_civil(10000, 1, 1) * MICROS_POR_DIA - 1;

int64_t div_piso(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string para_mensagem(std::string_view texto) {
  if (texto::comprimento(texto) > 60) return texto::cortar(texto, 60) + "...";
  return std::string(texto);
}

// Lê exatamente n dígitos ASCII a partir de s[i].
bool ler_digitos(std::string_view s, size_t& i, int n, int& valor) {
  if (i + static_cast<size_t>(n) > s.size()) return false;
  valor = 0;
  for (int k = 0; k < n; ++k) {
    char c = s[i + static_cast<size_t>(k)];
    if (c < '0' || c > '9') return false;
    valor = valor * 10 + (c - '0');
  }
  i += static_cast<size_t>(n);
  return true;
}

bool ler_data(std::string_view s, size_t& i, int& a, int& m, int& d) {
  if (!ler_digitos(s, i, 4, a)) return false;
  if (i >= s.size() || s[i] != '-') return false;
  ++i;
  if (!ler_digitos(s, i, 2, m)) return false;
  if (i >= s.size() || s[i] != '-') return false;
  ++i;
  if (!ler_digitos(s, i, 2, d)) return false;
  return data_existe(a, m, d);
}

struct Lido {
  int64_t micros;
  bool com_zona;
};

// Data, depois (opcional) 'T' ou espaço e hora "HH[:MM[:SS[.f...]]]", depois (opcional) 'Z',
// "+hh:mm", "+hhmm" ou "+hh". A fração aceita qualquer número de dígitos e usa os seis
// primeiros: o resto é truncado, como faz datetime.fromisoformat do Python.
std::optional<Lido> ler_instante(std::string_view s) {
  size_t i = 0;
  int a, m, d;
  if (!ler_data(s, i, a, m, d)) return std::nullopt;
  int64_t micros = dias_de_civil(a, m, d) * MICROS_POR_DIA;
  if (i == s.size()) return Lido{micros, false};
  if (s[i] != 'T' && s[i] != 't' && s[i] != ' ') return std::nullopt;
  ++i;
  int h = 0, min = 0, seg = 0, fracao = 0;
  if (!ler_digitos(s, i, 2, h) || h > 23) return std::nullopt;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!ler_digitos(s, i, 2, min) || min > 59) return std::nullopt;
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (!ler_digitos(s, i, 2, seg) || seg > 59) return std::nullopt;
      if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        int n = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
          if (n < 6) fracao = fracao * 10 + (s[i] - '0');
          ++n;
          ++i;
        }
        if (n == 0) return std::nullopt;
        for (int k = n; k < 6; ++k) fracao *= 10;
      }
    }
  }
  micros += ((h * 60LL + min) * 60LL + seg) * 1000000LL + fracao;
  bool com_zona = false;
  if (i < s.size()) {
    char c = s[i];
    if (c == 'Z' || c == 'z') {
      ++i;
      com_zona = true;
    } else if (c == '+' || c == '-') {
      ++i;
      int oh = 0, om = 0;
      if (!ler_digitos(s, i, 2, oh) || oh > 23) return std::nullopt;
      if (i < s.size()) {
        if (s[i] == ':') ++i;
        if (!ler_digitos(s, i, 2, om) || om > 59) return std::nullopt;
      }
      const int64_t deslocamento = (oh * 60LL + om) * 60LL * 1000000LL;
      // Hora local = UTC + deslocamento, logo UTC = local - deslocamento.
      micros += c == '+' ? -deslocamento : deslocamento;
      com_zona = true;
    } else {
      return std::nullopt;
    }
  }
  if (i != s.size()) return std::nullopt;
  if (micros < MICROS_MINIMO || micros > MICROS_MAXIMO) return std::nullopt;
  return Lido{micros, com_zona};
}

[[noreturn]] void data_invalida(std::string_view texto) {
  throw ValorInvalidoError("Data inválida: " + para_mensagem(texto));
}

}  // namespace

Data::Data(int ano, int mes, int dia) : ano_(ano), mes_(mes), dia_(dia) {
  if (!data_existe(ano, mes, dia)) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", ano, mes, dia);
    data_invalida(buf);
  }
}

std::optional<Data> Data::tentar_iso(std::string_view texto) noexcept {
  size_t i = 0;
  int a, m, d;
  if (!ler_data(texto, i, a, m, d)) return std::nullopt;
  // Texto com hora: vale a data escrita (a do relógio de quem escreveu), desde que o resto
  // seja um instante bem formado.
  if (i != texto.size() && !ler_instante(texto)) return std::nullopt;
  Data r;
  r.ano_ = a;
  r.mes_ = m;
  r.dia_ = d;
  return r;
}

Data Data::de_iso(std::string_view texto) {
  auto d = tentar_iso(texto);
  if (!d) data_invalida(texto);
  return *d;
}

Data Data::de_dias(int64_t dias_desde_1970) {
  int64_t a;
  int m, d;
  civil_de_dias(dias_desde_1970, a, m, d);
  if (a < 1 || a > 9999) throw ValorInvalidoError("Data inválida: fora dos anos 1 a 9999");
  return Data(static_cast<int>(a), m, d);
}

Data Data::hoje_utc() { return agora_utc().data(); }

Data Data::hoje_local() {
  std::time_t agora = std::time(nullptr);
  std::tm local{};
  localtime_r(&agora, &local);
  return Data(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

int64_t Data::dias_desde_1970() const { return dias_de_civil(ano_, mes_, dia_); }

int Data::dia_da_semana() const {
  // 1970-01-01 foi uma quinta-feira (3 contando a segunda como 0).
  const int64_t r = (dias_desde_1970() + 3) % 7;
  return static_cast<int>(r < 0 ? r + 7 : r);
}

Data Data::mais_dias(int64_t dias) const { return de_dias(dias_desde_1970() + dias); }

Data Data::mais_meses(int meses) const {
  const int64_t total = static_cast<int64_t>(ano_) * 12 + (mes_ - 1) + meses;
  const int64_t a = div_piso(total, 12);
  const int m = static_cast<int>(total - a * 12) + 1;
  if (a < 1 || a > 9999) throw ValorInvalidoError("Data inválida: fora dos anos 1 a 9999");
  const int limite = dias_mes(a, m);
  return Data(static_cast<int>(a), m, dia_ < limite ? dia_ : limite);
}

int Data::dias_no_mes(int ano, int mes) {
  if (mes < 1 || mes > 12) throw ValorInvalidoError("Mês inválido: " + std::to_string(mes));
  return dias_mes(ano, mes);
}

std::string Data::iso() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", ano_, mes_, dia_);
  return buf;
}

std::string Data::br() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", dia_, mes_, ano_);
  return buf;
}

Instante Instante::de_iso(std::string_view texto) {
  auto l = ler_instante(texto);
  if (!l) throw ValorInvalidoError("Data e hora inválida: " + para_mensagem(texto));
  return Instante(l->micros, l->com_zona);
}

std::optional<Instante> Instante::tentar_iso(std::string_view texto) noexcept {
  auto l = ler_instante(texto);
  if (!l) return std::nullopt;
  return Instante(l->micros, l->com_zona);
}

Instante Instante::de_data(const Data& d, bool com_zona) {
  return Instante(d.dias_desde_1970() * MICROS_POR_DIA, com_zona);
}

Data Instante::data() const { return Data::de_dias(div_piso(micros_, MICROS_POR_DIA)); }

Instante Instante::mais_segundos(double s) const {
  // Arredonda ao microssegundo mais próximo, empate para o par (como timedelta do Python).
  const double us = std::nearbyint(s * 1e6);
  // Fora de ±10^17 µs (uns 3 mil anos) o resultado sairia dos anos 1 a 9999 ou do int64.
  if (!(us > -1e17 && us < 1e17))
    throw ValorInvalidoError("Intervalo de tempo inválido: " + std::to_string(s) + " segundos");
  return Instante(micros_ + static_cast<int64_t>(us), com_zona_);
}

namespace {

void digitos(char* p, int64_t v, int n) {
  for (int i = n - 1; i >= 0; --i) {
    p[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
}

// "YYYY-MM-DD" + separador + "HH:MM:SS" [+ ".ffffff"], montado à mão: é a escrita de todo
// instante gravado e snprintf custava dez vezes mais.
std::string formatar(int64_t micros, char separador, bool fracao_sempre) {
  const int64_t dias = div_piso(micros, MICROS_POR_DIA);
  const int64_t resto = micros - dias * MICROS_POR_DIA;
  int64_t a;
  int m, d;
  civil_de_dias(dias, a, m, d);
  const int64_t seg = resto / 1000000;
  const int64_t fracao = resto % 1000000;
  if (a < 0 || a > 9999) {
    // Só um Instante montado à mão com micros fora dos anos 0 a 9999 chega aqui.
    char buf[64];
    int n = std::snprintf(buf, sizeof buf, "%04lld-%02d-%02d%c%02d:%02d:%02d",
                          static_cast<long long>(a), m, d, separador, static_cast<int>(seg / 3600),
                          static_cast<int>(seg / 60 % 60), static_cast<int>(seg % 60));
    if (fracao_sempre || fracao != 0)
      std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), ".%06d", static_cast<int>(fracao));
    return buf;
  }
  std::string s(fracao_sempre || fracao != 0 ? 26 : 19, '0');
  char* p = s.data();
  digitos(p, a, 4);
  p[4] = '-';
  digitos(p + 5, m, 2);
  p[7] = '-';
  digitos(p + 8, d, 2);
  p[10] = separador;
  digitos(p + 11, seg / 3600, 2);
  p[13] = ':';
  digitos(p + 14, seg / 60 % 60, 2);
  p[16] = ':';
  digitos(p + 17, seg % 60, 2);
  if (s.size() == 26) {
    p[19] = '.';
    digitos(p + 20, fracao, 6);
  }
  return s;
}

}  // namespace

std::string Instante::armazenado() const { return formatar(micros_, ' ', true); }

std::string Instante::iso() const {
  std::string s = formatar(micros_, 'T', false);
  if (com_zona_) s += "+00:00";
  return s;
}

Instante agora_utc() {
  const auto agora = std::chrono::system_clock::now().time_since_epoch();
  return Instante(std::chrono::duration_cast<std::chrono::microseconds>(agora).count(), true);
}

}  // namespace quelta

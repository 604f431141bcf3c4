// Decimal exato. Estado: coef_ é o coeficiente com sinal, |coef_| <= 10^38 - 1; escala_ está em
// [0, 38] e o valor é coef_ / 10^escala_. Expoentes positivos ("1E+2") são levados ao coeficiente
// (100, escala 0), de modo que a escala nunca é negativa.
//
// As contas intermediárias que passam de 128 bits (alinhar escalas, produto, dividendo da divisão)
// usam um inteiro sem sinal de 512 bits próprio (Grande); o caso comum, que cabe em 128 bits,
// não passa por ele na divisão.
#include "core/comum/decimal.hpp"

#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/comum/erros.hpp"
#include "core/comum/texto.hpp"

namespace quelta {

namespace {

using u128 = unsigned __int128;
using i128 = __int128;

constexpr int DIGITOS_MAXIMOS = 38;
// Limite de dígitos aceitos na leitura antes de reduzir zeros à direita; o Grande comporta 154.
constexpr int DIGITOS_LEITURA = 120;

constexpr u128 pot10_128(int k) {
  u128 v = 1;
  for (int i = 0; i < k; ++i) v *= 10;
  return v;
}

constexpr std::array<u128, 39> POT10 = [] {
  std::array<u128, 39> t{};
  for (int i = 0; i <= 38; ++i) t[i] = pot10_128(i);
  return t;
}();

constexpr u128 MAXIMO = POT10[38] - 1;  // 38 noves

[[noreturn]] void invalido(const std::string& detalhe) {
  throw ValorInvalidoError("Valor numérico inválido: " + detalhe);
}

[[noreturn]] void estouro() { invalido("o resultado passa de 38 dígitos"); }

void exigir_escala(int escala) {
  if (escala < 0 || escala > Decimal::ESCALA_MAXIMA)
    throw ErroInterno("escala fora de 0..38: " + std::to_string(escala));
}

// Inteiro sem sinal de 512 bits, palavras de 64 bits da menos para a mais significativa.
// Os chamadores garantem que nenhuma conta passa de 512 bits (o maior valor usado é da ordem de
// 10^154), por isso o vai-um final é descartado.
struct Grande {
  std::array<uint64_t, 8> p{};

  Grande() = default;
  explicit Grande(u128 v) {
    p[0] = static_cast<uint64_t>(v);
    p[1] = static_cast<uint64_t>(v >> 64);
  }

  bool cabe_128() const {
    for (int i = 2; i < 8; ++i)
      if (p[i]) return false;
    return true;
  }
  u128 baixo() const { return (static_cast<u128>(p[1]) << 64) | p[0]; }
  bool zero() const {
    for (uint64_t w : p)
      if (w) return false;
    return true;
  }

  void mul_pequeno(uint64_t m) {
    u128 vai = 0;
    for (auto& w : p) {
      u128 t = static_cast<u128>(w) * m + vai;
      w = static_cast<uint64_t>(t);
      vai = t >> 64;
    }
  }
  void mul_pot10(int k) {
    while (k >= 19) {
      mul_pequeno(10000000000000000000ULL);
      k -= 19;
    }
    if (k > 0) mul_pequeno(static_cast<uint64_t>(POT10[k]));
  }
  // Divide por m e devolve o resto.
  uint64_t div_pequeno(uint64_t m) {
    u128 resto = 0;
    for (int i = 7; i >= 0; --i) {
      u128 atual = (resto << 64) | p[i];
      p[i] = static_cast<uint64_t>(atual / m);
      resto = atual % m;
    }
    return static_cast<uint64_t>(resto);
  }
  void somar(const Grande& o) {
    u128 vai = 0;
    for (int i = 0; i < 8; ++i) {
      u128 t = static_cast<u128>(p[i]) + o.p[i] + vai;
      p[i] = static_cast<uint64_t>(t);
      vai = t >> 64;
    }
  }
  void somar_pequeno(uint64_t v) { somar(Grande(v)); }
  // Exige *this >= o.
  void subtrair(const Grande& o) {
    uint64_t emprestimo = 0;
    for (int i = 0; i < 8; ++i) {
      uint64_t a = p[i], b = o.p[i];
      uint64_t d = a - b - emprestimo;
      emprestimo = (a < b || (a == b && emprestimo)) ? 1 : 0;
      p[i] = d;
    }
  }
  void desloca1() {
    for (int i = 7; i > 0; --i) p[i] = (p[i] << 1) | (p[i - 1] >> 63);
    p[0] <<= 1;
  }
  int bits() const {
    for (int i = 7; i >= 0; --i)
      if (p[i]) return i * 64 + 64 - __builtin_clzll(p[i]);
    return 0;
  }
  bool bit(int i) const { return (p[i / 64] >> (i % 64)) & 1; }

  friend int comparar(const Grande& a, const Grande& b) {
    for (int i = 7; i >= 0; --i)
      if (a.p[i] != b.p[i]) return a.p[i] < b.p[i] ? -1 : 1;
    return 0;
  }
};

Grande produto(u128 a, u128 b) {
  Grande x(a);
  x.mul_pequeno(static_cast<uint64_t>(b));
  Grande y(a);
  y.mul_pequeno(static_cast<uint64_t>(b >> 64));
  for (int i = 7; i > 0; --i) y.p[i] = y.p[i - 1];
  y.p[0] = 0;
  x.somar(y);
  return x;
}

// Divisão longa bit a bit: q = n / d, r = n % d (d diferente de zero).
void dividir_grande(const Grande& n, const Grande& d, Grande& q, Grande& r) {
  q = Grande();
  r = Grande();
  for (int i = n.bits() - 1; i >= 0; --i) {
    r.desloca1();
    if (n.bit(i)) r.p[0] |= 1;
    if (comparar(r, d) >= 0) {
      r.subtrair(d);
      q.p[i / 64] |= 1ULL << (i % 64);
    }
  }
}

u128 magnitude(i128 v) { return v < 0 ? static_cast<u128>(0) - static_cast<u128>(v) : static_cast<u128>(v); }

// Decide se o quociente truncado q sobe uma unidade, dado o resto r e o divisor d
// (os três não negativos). A regra atua sobre a magnitude; o sinal é posto depois, e por isso
// HALF_UP afasta o empate do zero também nos negativos.
bool sobe(bool q_impar, int cmp_dobro_resto_divisor, bool resto_zero, Arredondamento modo) {
  if (resto_zero) return false;
  switch (modo) {
    case Arredondamento::DOWN:
      return false;
    case Arredondamento::HALF_UP:
      return cmp_dobro_resto_divisor >= 0;
    case Arredondamento::HALF_EVEN:
      return cmp_dobro_resto_divisor > 0 || (cmp_dobro_resto_divisor == 0 && q_impar);
  }
  return false;
}

// Monta o resultado de uma conta a partir de sinal, magnitude exata e escala. Se a escala passa
// de 38 ou a magnitude passa de 38 dígitos e `reduzir` permite, tira zeros à direita (o valor
// continua exato, só a escala diminui); se ainda assim não couber, o valor não é representável.
// Quem pediu uma escala (quantizar, dividir) não reduz: devolver outra escala seria enganoso.
std::optional<Decimal> montar(bool negativo, Grande mag, int escala, bool reduzir = true) {
  if (mag.zero()) return Decimal::de_coeficiente(0, escala < 0 ? 0 : (escala > 38 ? 38 : escala));
  const Grande limite(MAXIMO);
  while (reduzir && escala > 0 &&
         (escala > Decimal::ESCALA_MAXIMA || comparar(mag, limite) > 0)) {
    Grande copia = mag;
    if (copia.div_pequeno(10) != 0) break;
    mag = copia;
    --escala;
  }
  if (escala > Decimal::ESCALA_MAXIMA || comparar(mag, limite) > 0) return std::nullopt;
  i128 c = static_cast<i128>(mag.baixo());
  return Decimal::de_coeficiente(negativo ? -c : c, escala);
}

Decimal montar_ou_estouro(bool negativo, const Grande& mag, int escala, bool reduzir = true) {
  auto d = montar(negativo, mag, escala, reduzir);
  if (!d) estouro();
  return *d;
}

// Magnitude alinhada a uma escala maior (exata, em 512 bits).
Grande alinhada(const Decimal& d, int escala) {
  Grande g(magnitude(d.coeficiente()));
  g.mul_pot10(escala - d.escala());
  return g;
}

std::string para_mensagem(std::string_view texto) {
  if (texto::comprimento(texto) > 60) return texto::cortar(texto, 60) + "...";
  return std::string(texto);
}

// Gramática: [+-] dígitos [. dígitos] [(e|E) [+-] dígitos], com ao menos um dígito na mantissa
// ("1." e ".5" valem, como no módulo decimal do Python).
std::optional<Decimal> analisar(std::string_view s) noexcept {
  size_t i = 0;
  const size_t n = s.size();
  bool negativo = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negativo = s[i] == '-';
    ++i;
  }
  Grande mag;
  u128 acumulado = 0;
  int significativos = 0;
  long fracao = 0;
  bool algum_digito = false, ponto = false;
  for (; i < n; ++i) {
    char c = s[i];
    if (c >= '0' && c <= '9') {
      algum_digito = true;
      if (ponto) {
        if (++fracao > 100000) return std::nullopt;
      }
      if (significativos > 0 || c != '0') {
        if (++significativos > DIGITOS_LEITURA) return std::nullopt;
        // Os primeiros 38 dígitos acumulam em 128 bits; só o excesso (raro) vai ao Grande.
        if (significativos <= DIGITOS_MAXIMOS) {
          acumulado = acumulado * 10 + static_cast<unsigned>(c - '0');
        } else {
          if (significativos == DIGITOS_MAXIMOS + 1) mag = Grande(acumulado);
          mag.mul_pequeno(10);
          mag.somar_pequeno(static_cast<uint64_t>(c - '0'));
        }
      }
    } else if (c == '.' && !ponto) {
      ponto = true;
    } else {
      break;
    }
  }
  if (!algum_digito) return std::nullopt;
  if (significativos <= DIGITOS_MAXIMOS) mag = Grande(acumulado);
  long expoente = 0;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool exp_negativo = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) {
      exp_negativo = s[i] == '-';
      ++i;
    }
    if (i >= n) return std::nullopt;
    for (; i < n; ++i) {
      if (s[i] < '0' || s[i] > '9') return std::nullopt;
      // Expoentes absurdos só valem para o zero; limitar evita estouro do long.
      if (expoente < 1000000) expoente = expoente * 10 + (s[i] - '0');
    }
    if (exp_negativo) expoente = -expoente;
  }
  if (i != n) return std::nullopt;
  long escala = fracao - expoente;
  if (mag.zero()) {
    int e = escala < 0 ? 0 : (escala > 38 ? 38 : static_cast<int>(escala));
    return Decimal::de_coeficiente(0, e);
  }
  if (escala < 0) {
    if (significativos - escala > DIGITOS_MAXIMOS) return std::nullopt;
    mag.mul_pot10(static_cast<int>(-escala));
    escala = 0;
  }
  if (escala > DIGITOS_LEITURA + DIGITOS_MAXIMOS) return std::nullopt;
  return montar(negativo, mag, static_cast<int>(escala));
}

}  // namespace

Decimal Decimal::de_inteiro(int64_t v) { return de_coeficiente(v, 0); }

Decimal Decimal::de_coeficiente(__int128 coeficiente, int escala) {
  exigir_escala(escala);
  if (magnitude(coeficiente) > MAXIMO) estouro();
  Decimal d;
  d.coef_ = coeficiente;
  d.escala_ = escala;
  return d;
}

Decimal Decimal::de_texto(std::string_view texto) {
  auto d = analisar(texto);
  if (!d) invalido(para_mensagem(texto));
  return *d;
}

std::optional<Decimal> Decimal::tentar_texto(std::string_view texto) noexcept { return analisar(texto); }

Decimal Decimal::da_pagina(std::string_view texto) {
  std::string t = texto::aparar(texto);
  if (t.empty()) return Decimal();
  if (const size_t virgula = t.find(','); virgula != std::string::npos) {
    // Ponto depois da vírgula não é a escrita brasileira ("1,234.5"): lido pela regra viraria
    // 1,2345, um valor mil vezes menor do que o digitado; recusado como qualquer lixo.
    if (t.find('.', virgula) != std::string::npos) invalido(para_mensagem(texto));
    std::string convertido;
    convertido.reserve(t.size());
    for (char c : t) {
      if (c == '.') continue;
      convertido.push_back(c == ',' ? '.' : c);
    }
    auto d = analisar(convertido);
    if (!d) invalido(para_mensagem(texto));
    return *d;
  }
  auto d = analisar(t);
  if (!d) invalido(para_mensagem(texto));
  return *d;
}

std::optional<Decimal> Decimal::tentar_pagina(std::string_view texto) noexcept {
  try {
    return da_pagina(texto);
  } catch (...) {
    return std::nullopt;
  }
}

Decimal Decimal::de_double(double v) {
  if (v != v) invalido("NaN");
  if (v == std::numeric_limits<double>::infinity() || v == -std::numeric_limits<double>::infinity())
    invalido("infinito");
  // Os dígitos são os da escrita mais curta que volta ao mesmo double (to_chars científico; o
  // formato livre de to_chars escreveria inteiros grandes por extenso, 46027365657622752 em vez
  // de 4.602736565762275e+16). A escala segue repr() do Python, que o outro programa usa:
  // com expoente decimal de -4 a 15 a escrita é fixa e um valor inteiro leva ".0".
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view escrito(buf, static_cast<size_t>(r.ptr - buf));
  auto d = analisar(escrito);
  if (!d) invalido(std::string(escrito));
  const size_t e = escrito.find('e');
  int expoente = 0;
  std::from_chars(escrito.data() + e + (escrito[e + 1] == '+' ? 2 : 1), escrito.data() + escrito.size(),
                  expoente);
  if (expoente >= -4 && expoente < 16 && d->escala() == 0) return d->quantizar(1);
  return *d;
}

Decimal Decimal::quantizar(int escala, Arredondamento modo) const {
  exigir_escala(escala);
  if (escala == escala_) return *this;
  const bool negativo = coef_ < 0;
  if (escala > escala_) return montar_ou_estouro(negativo, alinhada(*this, escala), escala, false);
  const u128 divisor = POT10[escala_ - escala];
  const u128 m = magnitude(coef_);
  u128 q = m / divisor, r = m % divisor;
  // 2r comparado a divisor sem estourar: r < divisor <= 10^38 < 2^127, então 2r cabe.
  const u128 dobro = r * 2;
  const int cmp = dobro < divisor ? -1 : (dobro == divisor ? 0 : 1);
  if (sobe((q & 1) != 0, cmp, r == 0, modo)) ++q;
  return montar_ou_estouro(negativo, Grande(q), escala, false);
}

bool Decimal::cabe_em(int precisao, int escala) const {
  if (escala < 0 || escala > ESCALA_MAXIMA || precisao < escala || precisao <= 0) return false;
  auto d = *this;
  try {
    d = quantizar(escala, Arredondamento::HALF_UP);
  } catch (const ValorInvalidoError&) {
    return false;
  }
  // O coeficiente na escala da coluna tem no máximo `precisao` dígitos; com 38 ou mais, qualquer
  // coeficiente que exista já cabe.
  if (precisao >= DIGITOS_MAXIMOS) return true;
  return magnitude(d.coef_) < POT10[precisao];
}

int Decimal::digitos_inteiros() const {
  u128 parte = magnitude(coef_) / POT10[escala_];
  int n = 0;
  while (parte) {
    parte /= 10;
    ++n;
  }
  return n;
}

Decimal Decimal::operator-() const { return de_coeficiente(-coef_, escala_); }

Decimal Decimal::abs() const { return de_coeficiente(coef_ < 0 ? -coef_ : coef_, escala_); }

Decimal Decimal::operator+(const Decimal& o) const {
  const int escala = escala_ > o.escala_ ? escala_ : o.escala_;
  if (escala_ == o.escala_) {
    // |a|,|b| < 10^38, mas a soma chega perto de 2*10^38, acima de 2^127 (~1,7*10^38): quando
    // estoura o int128, a conta segue pelo caminho de 512 bits lá embaixo.
    i128 s;
    if (!__builtin_add_overflow(coef_, o.coef_, &s)) {
      if (magnitude(s) > MAXIMO) {
        // Ainda pode caber reduzindo zeros à direita da escala.
        return montar_ou_estouro(s < 0, Grande(magnitude(s)), escala);
      }
      return de_coeficiente(s, escala);
    }
  }
  {
    // Caminho comum (escalas 2 e 4, por exemplo): o alinhamento cabe em 128 bits.
    const Decimal& menor = escala_ < o.escala_ ? *this : o;
    const Decimal& maior = escala_ < o.escala_ ? o : *this;
    i128 alinhado, s;
    if (!__builtin_mul_overflow(menor.coef_, static_cast<i128>(POT10[escala - menor.escala_]),
                                &alinhado) &&
        !__builtin_add_overflow(alinhado, maior.coef_, &s) && magnitude(s) <= MAXIMO)
      return de_coeficiente(s, escala);
  }
  Grande a = alinhada(*this, escala), b = alinhada(o, escala);
  const bool na = coef_ < 0, nb = o.coef_ < 0;
  if (na == nb) {
    a.somar(b);
    return montar_ou_estouro(na, a, escala);
  }
  // Sinais opostos: a magnitude maior dá o sinal.
  if (comparar(a, b) >= 0) {
    a.subtrair(b);
    return montar_ou_estouro(na, a, escala);
  }
  b.subtrair(a);
  return montar_ou_estouro(nb, b, escala);
}

Decimal Decimal::operator-(const Decimal& o) const { return *this + (-o); }

Decimal Decimal::operator*(const Decimal& o) const {
  i128 p;
  if (escala_ + o.escala_ <= ESCALA_MAXIMA && !__builtin_mul_overflow(coef_, o.coef_, &p) &&
      magnitude(p) <= MAXIMO)
    return de_coeficiente(p, escala_ + o.escala_);
  const bool negativo = (coef_ < 0) != (o.coef_ < 0);
  return montar_ou_estouro(negativo, produto(magnitude(coef_), magnitude(o.coef_)),
                           escala_ + o.escala_);
}

Decimal Decimal::dividir(const Decimal& divisor, int escala, Arredondamento modo) const {
  exigir_escala(escala);
  if (divisor.coef_ == 0) invalido("divisão por zero");
  // a/b com a = ca/10^sa e b = cb/10^sb; na escala s o quociente é ca*10^(s+sb-sa) / cb.
  const int e = escala + divisor.escala_ - escala_;
  Grande num(magnitude(coef_)), den(magnitude(divisor.coef_));
  if (e >= 0)
    num.mul_pot10(e);
  else
    den.mul_pot10(-e);
  const bool negativo = (coef_ < 0) != (divisor.coef_ < 0);
  Grande q, r;
  if (num.cabe_128() && den.cabe_128()) {
    const u128 n = num.baixo(), d = den.baixo();
    q = Grande(n / d);
    r = Grande(n % d);
  } else {
    dividir_grande(num, den, q, r);
  }
  Grande dobro = r;
  dobro.desloca1();
  if (sobe((q.p[0] & 1) != 0, comparar(dobro, den), r.zero(), modo)) q.somar_pequeno(1);
  return montar_ou_estouro(negativo, q, escala, false);
}

std::strong_ordering Decimal::operator<=>(const Decimal& o) const {
  const int sa = sinal(), sb = o.sinal();
  if (sa != sb) return sa <=> sb;
  if (sa == 0) return std::strong_ordering::equal;
  if (escala_ == o.escala_) return coef_ <=> o.coef_;
  const int escala = escala_ > o.escala_ ? escala_ : o.escala_;
  {
    i128 a, b;
    if (!__builtin_mul_overflow(coef_, static_cast<i128>(POT10[escala - escala_]), &a) &&
        !__builtin_mul_overflow(o.coef_, static_cast<i128>(POT10[escala - o.escala_]), &b))
      return a <=> b;
  }
  const int c = comparar(alinhada(*this, escala), alinhada(o, escala));
  // Para negativos a maior magnitude é o menor valor.
  const int r = sa > 0 ? c : -c;
  return r < 0 ? std::strong_ordering::less
               : (r > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
}

bool Decimal::operator==(const Decimal& o) const { return (*this <=> o) == 0; }

std::string Decimal::texto() const {
  char digitos[48];
  int n = 0;
  u128 m = magnitude(coef_);
  do {
    digitos[n++] = static_cast<char>('0' + static_cast<int>(m % 10));
    m /= 10;
  } while (m);
  while (n < escala_ + 1) digitos[n++] = '0';
  std::string s;
  s.reserve(static_cast<size_t>(n) + 2);
  if (coef_ < 0) s.push_back('-');
  for (int i = n - 1; i >= 0; --i) {
    s.push_back(digitos[i]);
    if (i == escala_ && escala_ > 0) s.push_back('.');
  }
  return s;
}

int64_t Decimal::para_inteiro() const {
  i128 parte = coef_ / static_cast<i128>(POT10[escala_]);  // trunca em direção ao zero
  if (parte > std::numeric_limits<int64_t>::max() || parte < std::numeric_limits<int64_t>::min())
    invalido(texto() + " não cabe em um inteiro");
  return static_cast<int64_t>(parte);
}

double Decimal::para_double() const {
  // from_chars arredonda corretamente ao double mais próximo e não depende do locale.
  const std::string t = texto();
  double v = 0;
  std::from_chars(t.data(), t.data() + t.size(), v);
  return v;
}

std::string dinheiro_br(const Decimal& valor) {
  std::string t = valor.quantizar(2, Arredondamento::HALF_EVEN).texto();
  bool negativo = !t.empty() && t[0] == '-';
  if (negativo) t.erase(0, 1);
  size_t ponto = t.find('.');
  std::string inteiro = t.substr(0, ponto), cents = ponto == std::string::npos ? "00" : t.substr(ponto + 1);
  std::string agrupado;
  for (size_t i = 0; i < inteiro.size(); ++i) {
    if (i > 0 && (inteiro.size() - i) % 3 == 0) agrupado.push_back('.');
    agrupado.push_back(inteiro[i]);
  }
  if (negativo && (agrupado != "0" || cents != "00")) agrupado.insert(0, 1, '-');
  return agrupado + "," + cents;
}

}  // namespace quelta

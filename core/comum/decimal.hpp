// Decimal exato: coeficiente de 128 bits e uma escala (casas decimais). Dinheiro, quantidades e
// percentuais passam só por aqui; double aparece apenas na borda, ao mandar número à página.
//
//   Decimal preco = Decimal::da_pagina("1.234,56");          // 1234.56
//   Decimal total = (preco * Decimal::de_inteiro(3)).quantizar(2);
//   total.texto();                                            // "3703.68"
//
// Valor imutável; pode ser usado de qualquer thread.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelta {

enum class Arredondamento {
  HALF_UP,    // empate se afasta do zero: -2.345 -> -2.35
  HALF_EVEN,  // empate vai para o par: 2.345 -> 2.34
  DOWN,       // trunca em direção ao zero
};

class Decimal {
 public:
  // Maior escala aceita; 38 dígitos cabem no coeficiente de 128 bits.
  static constexpr int ESCALA_MAXIMA = 38;

  Decimal() = default;  // zero, escala 0

  static Decimal de_inteiro(int64_t v);
  static Decimal de_coeficiente(__int128 coeficiente, int escala);

  // Texto canônico: sinal opcional, dígitos, ponto decimal opcional, expoente opcional
  // ("-12.50", "1e-3", "1E+2"). Recusa vazio, NaN, infinitos, vírgula, lixo e o que não cabe
  // em 38 dígitos, com ValorInvalidoError.
  static Decimal de_texto(std::string_view texto);
  static std::optional<Decimal> tentar_texto(std::string_view texto) noexcept;

  // Regra da página: vazio (depois de aparar) é 0; texto com vírgula perde os pontos e a
  // vírgula vira o ponto decimal ("1.234,56" -> 1234.56); ponto depois da vírgula ("1,234.5")
  // é recusado; sem vírgula lê como de_texto.
  static Decimal da_pagina(std::string_view texto);
  static std::optional<Decimal> tentar_pagina(std::string_view texto) noexcept;

  // Número vindo do JSON: lido da sua escrita decimal mais curta (0.1 -> 0.1, nunca
  // 0.1000000000000000055...). Recusa NaN e infinitos.
  static Decimal de_double(double v);

  __int128 coeficiente() const { return coef_; }
  int escala() const { return escala_; }
  int sinal() const { return coef_ > 0 ? 1 : (coef_ < 0 ? -1 : 0); }
  bool zero() const { return coef_ == 0; }

  // Nova escala com o arredondamento pedido (aumentar a escala é exato).
  Decimal quantizar(int escala, Arredondamento modo = Arredondamento::HALF_UP) const;
  // Verdadeiro quando o valor, arredondado HALF_UP à escala, cabe em NUMERIC(precisao, escala).
  bool cabe_em(int precisao, int escala) const;
  // Número de dígitos da parte inteira (0 para |v| < 1).
  int digitos_inteiros() const;

  Decimal operator-() const;
  Decimal abs() const;
  // Soma e subtração exatas na maior das escalas; produto exato na soma das escalas.
  // Estouro de 38 dígitos lança ValorInvalidoError.
  Decimal operator+(const Decimal& o) const;
  Decimal operator-(const Decimal& o) const;
  Decimal operator*(const Decimal& o) const;
  Decimal& operator+=(const Decimal& o) { return *this = *this + o; }
  Decimal& operator-=(const Decimal& o) { return *this = *this - o; }
  // Divisão com escala e arredondamento explícitos; divisor zero lança ValorInvalidoError.
  Decimal dividir(const Decimal& divisor, int escala,
                  Arredondamento modo = Arredondamento::HALF_UP) const;

  // Comparação numérica: 5.49 == 5.490.
  std::strong_ordering operator<=>(const Decimal& o) const;
  bool operator==(const Decimal& o) const;

  // Escrita simples sem locale, mantendo a escala: "-2.35", "0.00", "1234".
  std::string texto() const;
  // Parte inteira truncada (lança ValorInvalidoError se não couber em int64).
  int64_t para_inteiro() const;
  double para_double() const;

 private:
  __int128 coef_ = 0;
  int escala_ = 0;
};

// Dinheiro no papel (boleto, cupom): 2 casas HALF_EVEN, milhar com ponto e vírgula nos centavos
// ("1.234,56", "-5,00"); zero negativo sai sem sinal.
std::string dinheiro_br(const Decimal& valor);

}  // namespace quelta

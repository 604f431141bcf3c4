// Fuzz da leitura de números (valores digitados na página, números de arquivos de fora).
// Só ValorInvalidoError é recusa. O que se lê volta igual pela sua escrita, com a mesma escala;
// as formas que lançam e as que devolvem nada dizem o mesmo.
#include <string>

#include "core/comum/decimal.hpp"
#include "core/comum/erros.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;

namespace {

void ida_e_volta(const Decimal& d) {
  const std::string t = d.texto();
  const Decimal de_novo = Decimal::de_texto(t);
  FUZZ_EXIGIR(de_novo == d);
  FUZZ_EXIGIR(de_novo.escala() == d.escala());
  FUZZ_EXIGIR(de_novo.texto() == t);
  FUZZ_EXIGIR(d.escala() >= 0 && d.escala() <= Decimal::ESCALA_MAXIMA);
  // A página lê a escrita canônica do mesmo jeito (ela não tem vírgula).
  FUZZ_EXIGIR(Decimal::da_pagina(t) == d);
}

// Contas com o valor lido: só podem recusar com ValorInvalidoError (estouro de 38 dígitos).
void contas(const Decimal& d) {
  try {
    const Decimal q = d.quantizar(2);
    FUZZ_EXIGIR(q.escala() == 2);
    FUZZ_EXIGIR((q - d).abs() <= Decimal::de_texto("0.005"));
    FUZZ_EXIGIR(q.quantizar(2, Arredondamento::HALF_EVEN) == q);
  } catch (const ValorInvalidoError&) {
  }
  try {
    FUZZ_EXIGIR((d + d) - d == d);
  } catch (const ValorInvalidoError&) {
  }
  try {
    (void)(d * d);
  } catch (const ValorInvalidoError&) {
  }
  try {
    if (!d.zero()) FUZZ_EXIGIR(d.dividir(d, 4) == Decimal::de_inteiro(1));
  } catch (const ValorInvalidoError&) {
  }
  (void)d.cabe_em(15, 2);
  (void)d.digitos_inteiros();
  (void)d.para_double();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view entrada = quelta::fuzz::como_texto(dados, tamanho);

  const std::optional<Decimal> tentado = Decimal::tentar_texto(entrada);
  try {
    const Decimal d = Decimal::de_texto(entrada);
    FUZZ_EXIGIR(tentado && *tentado == d && tentado->escala() == d.escala());
    ida_e_volta(d);
    contas(d);
  } catch (const ValorInvalidoError&) {
    FUZZ_EXIGIR(!tentado);
  }

  const std::optional<Decimal> tentado_pagina = Decimal::tentar_pagina(entrada);
  try {
    const Decimal d = Decimal::da_pagina(entrada);
    FUZZ_EXIGIR(tentado_pagina && *tentado_pagina == d && tentado_pagina->escala() == d.escala());
    ida_e_volta(d);
  } catch (const ValorInvalidoError&) {
    FUZZ_EXIGIR(!tentado_pagina);
  }
  return 0;
}

// Fuzz da leitura de datas e instantes (valores da página, textos gravados por outro programa).
// Só ValorInvalidoError é recusa. O que se lê volta igual pelas formas gravada e JSON, e as
// formas que lançam e as que devolvem nada dizem o mesmo.
#include <string>

#include "core/comum/data_hora.hpp"
#include "core/comum/erros.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string_view entrada = quelta::fuzz::como_texto(dados, tamanho);

  const std::optional<Data> data_tentada = Data::tentar_iso(entrada);
  try {
    const Data d = Data::de_iso(entrada);
    FUZZ_EXIGIR(data_tentada && *data_tentada == d);
    FUZZ_EXIGIR(d.ano() >= 1 && d.ano() <= 9999);
    FUZZ_EXIGIR(Data::de_iso(d.iso()) == d);
    FUZZ_EXIGIR(Data::de_dias(d.dias_desde_1970()) == d);
    FUZZ_EXIGIR(d.iso().size() == 10 && d.br().size() == 10);
  } catch (const ValorInvalidoError&) {
    FUZZ_EXIGIR(!data_tentada);
  }

  const std::optional<Instante> tentado = Instante::tentar_iso(entrada);
  try {
    const Instante t = Instante::de_iso(entrada);
    FUZZ_EXIGIR(tentado && *tentado == t && tentado->com_zona() == t.com_zona());
    const std::string gravado = t.armazenado();
    FUZZ_EXIGIR(gravado.size() == 26);
    const Instante de_gravado = Instante::de_iso(gravado);
    FUZZ_EXIGIR(de_gravado == t && !de_gravado.com_zona());
    const Instante de_json = Instante::de_iso(t.iso());
    FUZZ_EXIGIR(de_json == t && de_json.com_zona() == t.com_zona());
    // A data de um instante lido existe, e o prefixo de data da forma gravada é ela.
    FUZZ_EXIGIR(t.data().iso() == gravado.substr(0, 10));
    FUZZ_EXIGIR(Data::de_iso(gravado) == t.data());
  } catch (const ValorInvalidoError&) {
    FUZZ_EXIGIR(!tentado);
  }
  return 0;
}

// Fuzz da conversão única dos valores da página (cadastros, documentos, produtos, configurações):
// o valor cru é a entrada lida como JSON, ou, quando ela não é JSON, o próprio texto. Cada valor
// passa por campos de todos os tipos e pelas colunas de destino de cada espécie.
// Só CadastroInvalidoError é recusa. O que passa respeita o tipo e a faixa do campo, e o que vai
// à coluna cabe nela (tamanho, precisão e escala).
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "core/comum/texto.hpp"
#include "core/services/cadastros/campo.hpp"
#include "fuzz/apoio.hpp"

using namespace quelta;

namespace {

// The list is built once, on the first call, and shared by all later inputs, so nothing in it may
// depend on the input. Only "nome" sets obrigatorio, and the limits come in different forms
// (integers such as 365, the text "0.01") so that both reach the converter.
const std::vector<Campo>& campos() {
  static const std::vector<Campo> c = {
      {.nome = "nome", .rotulo = "Nome", .tipo = "texto", .obrigatorio = true},
      {.nome = "obs", .rotulo = "Observação", .tipo = "textarea"},
      {.nome = "situacao", .rotulo = "Situação", .tipo = "select",
       .opcoes = {{"Ativo", "Ativo"}, {"Inativo", "Inativo"}, {"Ação", "Ação"}}},
      {.nome = "forma", .rotulo = "Forma", .tipo = "select", .opcoes = {{"1", "Um"}, {"2", "Dois"}}},
      {.nome = "dias", .rotulo = "Dias", .tipo = "inteiro", .minimo = 0, .maximo = 365},
      {.nome = "grupo_id", .rotulo = "Grupo", .tipo = "referencia"},
      {.nome = "preco", .rotulo = "Preço", .tipo = "moeda", .minimo = "0.01"},
      {.nome = "desconto", .rotulo = "Desconto", .tipo = "percentual", .maximo = 100},
      {.nome = "peso", .rotulo = "Peso", .tipo = "decimal"},
      {.nome = "vencimento", .rotulo = "Vencimento", .tipo = "data"},
      {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano"},
      {.nome = "dias_backup", .rotulo = "Dias", .tipo = "dias_semana"},
      {.nome = "pasta", .rotulo = "Pasta", .tipo = "diretorio"},
  };
  return c;
}

using T = DestinoColuna::Tipo;
// Each converted value is tried against all of these, whatever the field's type, so mismatched
// pairs are expected and simply get refused. The two decimal entries differ in scale and
// precision, so one value can be accepted by one and refused by the other.
const DestinoColuna DESTINOS[] = {
    {.tipo = T::texto, .tamanho = 10}, {.tipo = T::texto},
    {.tipo = T::inteiro},              {.tipo = T::booleano},
    {.tipo = T::decimal, .precisao = 15, .escala = 2},
    {.tipo = T::decimal, .precisao = 7, .escala = 4},
    {.tipo = T::data},                 {.tipo = T::instante},
};

// Null is settled first because each later check needs a held value; an optional field may end up
// null, a required one may not.
void conferir_convertido(const Campo& c, const Json& cru, const Valor& v) {
  if (nulo(v)) {
    FUZZ_EXIGIR(!c.obrigatorio);
    return;
  }
  if (c.tipo == "booleano") FUZZ_EXIGIR(std::holds_alternative<bool>(v));
  if (c.tipo == "texto" || c.tipo == "textarea" || c.tipo == "select") {
    const auto* t = std::get_if<std::string>(&v);
    FUZZ_EXIGIR(t != nullptr && texto::aparar(*t) == *t);
    // The match is exact, accents and case included: for "situacao", "Ação" passes and "ação"
    // aborts.
    if (!c.opcoes.empty()) {
      bool achou = false;
      for (const Opcao& o : c.opcoes) achou = achou || o.valor == *t;
      FUZZ_EXIGIR(achou);
    }
  }
  if (tipo_inteiro(c.tipo)) {
    const auto* n = std::get_if<int64_t>(&v);
    // Valor carries an int64_t, but the accepted range is 32 bits: 2147483647 passes and
    // 2147483648 aborts.
    FUZZ_EXIGIR(n != nullptr && *n >= INT32_MIN && *n <= INT32_MAX);
    if (c.minimo) FUZZ_EXIGIR(Decimal::de_inteiro(*n) >= c.minimo->valor());
    if (c.maximo) FUZZ_EXIGIR(Decimal::de_inteiro(*n) <= c.maximo->valor());
  }
  if (tipo_decimal(c.tipo)) {
    const auto* d = std::get_if<Decimal>(&v);
    // A negative amount breaks the invariant even in a field that sets no minimo.
    FUZZ_EXIGIR(d != nullptr && d->sinal() >= 0);
    if (c.minimo) FUZZ_EXIGIR(*d >= c.minimo->valor());
    if (c.maximo) FUZZ_EXIGIR(*d <= c.maximo->valor());
  }
  // At this stage a date is still an Instante; a date column must receive a Data, so para_coluna
  // has to make that change.
  if (c.tipo == "data") FUZZ_EXIGIR(std::holds_alternative<Instante>(v));
  // Os tipos das configurações passam o número como veio, sem trocar o seu valor.
  if (c.tipo == "dias_semana" || c.tipo == "diretorio")
    if (const auto* n = std::get_if<int64_t>(&v)) FUZZ_EXIGIR(Json(*n).dump() == cru.dump());
}

// The destination alone picks the check, since the field's type no longer matters here. The value
// must not be null: each case requires its own type to be held.
void conferir_coluna(const DestinoColuna& destino, const Valor& v) {
  switch (destino.tipo) {
    case T::texto: {
      const auto* t = std::get_if<std::string>(&v);
      FUZZ_EXIGIR(t != nullptr);
      if (destino.tamanho > 0) FUZZ_EXIGIR(texto::comprimento(*t) <= size_t(destino.tamanho));
      break;
    }
    case T::inteiro: FUZZ_EXIGIR(std::holds_alternative<int64_t>(v)); break;
    case T::booleano: FUZZ_EXIGIR(std::holds_alternative<bool>(v)); break;
    case T::decimal: {
      const auto* d = std::get_if<Decimal>(&v);
      // The scale must match exactly, not just fit: for escala 2, 1.5 has to arrive as 1.50.
      FUZZ_EXIGIR(d != nullptr && d->escala() == destino.escala);
      FUZZ_EXIGIR(d->cabe_em(destino.precisao, destino.escala));
      break;
    }
    case T::data: FUZZ_EXIGIR(std::holds_alternative<Data>(v)); break;
    case T::instante: FUZZ_EXIGIR(std::holds_alternative<Instante>(v)); break;
  }
}

}  // namespace

// An exception other than CadastroInvalidoError escapes this function, and libFuzzer reports it as
// a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* dados, size_t tamanho) {
  const std::string entrada(quelta::fuzz::como_texto(dados, tamanho));
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing. So 12 enters
  // as a number, while 12a or an empty input enters as text.
  Json cru = Json::parse(entrada, nullptr, false);
  if (cru.is_discarded()) cru = entrada;
  for (const Campo& c : campos()) {
    Valor v;
    try {
      v = converter(c, cru);
    } catch (const CadastroInvalidoError&) {
      // A refusal ends only this field; the same raw value still goes through the remaining ones.
      continue;
    }
    conferir_convertido(c, cru, v);
    (void)valor_json(v).dump(-1, ' ', false, Json::error_handler_t::replace);
    for (const DestinoColuna& destino : DESTINOS) {
      Valor gravado;
      try {
        gravado = para_coluna(c, v, destino);
      } catch (const CadastroInvalidoError&) {
        continue;
      }
      // A null result has no type to check, so it is accepted as it is.
      if (!nulo(gravado)) conferir_coluna(destino, gravado);
    }
  }
  return 0;
}

// Parcelas do CIAP e o demonstrativo do mês (ver ciap.hpp).
#include "core/services/fiscal/ciap.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/database/sessao.hpp"

namespace quelta::fiscal {

namespace {

std::vector<database::Registro> bens_ativos(database::Sessao& s) {
  return s.consulta("bens_imobilizados").onde("ativo", "=", true).ordenar("data_entrada").ordenar("id").todos();
}

// Crédito e parcela do bem no mês, lidos uma vez para a linha e para o total.
struct ParcelaDoMes {
  int64_t indice;
  Decimal credito;
};

ParcelaDoMes parcela_do_mes(const database::Registro& bem, const Competencia& c) {
  const int64_t i = indice_parcela(bem, c);
  const int64_t n = bem.inteiro("numero_parcelas");
  if (i < 1 || i > n) return {i, Decimal::de_coeficiente(0, 2)};
  if (bem.booleano("encerrado")) {
    // O mês do encerramento ainda credita; os seguintes, não.
    if (auto fim = bem.instante("data_encerramento")) {
      const Data d = fim->data();
      if (c.meses() > int64_t{d.ano()} * 12 + d.mes()) return {i, Decimal::de_coeficiente(0, 2)};
    }
  }
  return {i, valor_parcela(bem.decimal("valor_icms_credito"), n, i)};
}

}  // namespace

Decimal valor_parcela(const Decimal& credito, int64_t n, int64_t i) {
  if (n <= 0 || i < 1 || i > n) return Decimal::de_coeficiente(0, 2);
  const Decimal total = credito.quantizar(2, Arredondamento::HALF_UP);
  const Decimal parcelas = Decimal::de_inteiro(n);
  Decimal regular = total.dividir(parcelas, 2, Arredondamento::HALF_EVEN);
  // Arredondada para cima, a parcela regular vezes n passaria do crédito e a última ficaria menor
  // que as outras, ou negativa (0,72 em 48: 0,02 × 47 = 0,94). Truncada, as n-1 regulares nunca
  // passam do crédito e a última recebe a diferença, que não é negativa.
  if ((regular * parcelas).abs() > total.abs()) regular = total.dividir(parcelas, 2, Arredondamento::DOWN);
  if (i < n) return regular;
  return total - regular * Decimal::de_inteiro(n - 1);
}

int64_t indice_parcela(const database::Registro& bem, const Competencia& c) {
  const auto entrada = bem.instante("data_entrada");
  if (!entrada) return 0;
  const Data d = entrada->data();
  return c.meses() - (int64_t{d.ano()} * 12 + d.mes()) + 1;
}

Decimal credito_no_mes(const database::Registro& bem, const Competencia& c) { return parcela_do_mes(bem, c).credito; }

Json ciap(database::Sessao& s, int64_t ano, int64_t mes) {
  const Competencia c = competencia(ano, mes);
  Json linhas = Json::array();
  Decimal total = Decimal::de_coeficiente(0, 2);
  for (const database::Registro& bem : bens_ativos(s)) {
    const ParcelaDoMes p = parcela_do_mes(bem, c);
    const int64_t n = bem.inteiro("numero_parcelas");
    total += p.credito;
    const char* situacao = bem.booleano("encerrado") ? "Encerrado" : p.credito.sinal() > 0 ? "Apropriando" : "Fora da janela";
    linhas.push_back({
        {"descricao", bem.texto("descricao")},
        {"data_entrada", valor_json(bem.valor("data_entrada"))},
        {"valor_icms_credito", dinheiro_json(bem.decimal("valor_icms_credito"))},
        {"numero_parcelas", n},
        {"parcela_atual", std::clamp<int64_t>(p.indice, 0, std::max<int64_t>(n, 0))},
        {"credito_mes", dinheiro_json(p.credito)},
        {"situacao", situacao},
    });
  }
  const size_t bens = linhas.size();
  return {{"competencia", c.texto()},
          {"linhas", std::move(linhas)},
          {"total_credito_mes", dinheiro_json(total)},
          {"bens", bens}};
}

Decimal total_ciap(database::Sessao& s, const Competencia& c) {
  Decimal total = Decimal::de_coeficiente(0, 2);
  for (const database::Registro& bem : bens_ativos(s)) total += parcela_do_mes(bem, c).credito;
  return total;
}

}  // namespace quelta::fiscal

// Competência e somas das notas do mês (ver competencia.hpp).
//
// As somas são feitas no banco em centavos inteiros: os decimais ficam gravados como números do
// SQLite, e somar esses números daria erro de ponto flutuante (0.70 + 0.10 = 0.7999...). Um mês
// de 100 mil itens é uma consulta só, sem trazer linha nenhuma para cá.
#include "core/services/fiscal/competencia.hpp"

#include <cstdio>
#include <nlohmann/json.hpp>

#include "core/comum/erros.hpp"
#include "core/database/sessao.hpp"
#include "core/models/catalogo.hpp"

namespace quelta::fiscal {

namespace {

std::string centavos_sql(const std::string& coluna) { return "CAST(ROUND(" + coluna + " * 100) AS INTEGER)"; }

Decimal de_centavos(const Valor& v) {
  if (auto* i = std::get_if<int64_t>(&v)) return Decimal::de_coeficiente(*i, 2);
  return Decimal::de_coeficiente(0, 2);
}

// Notas do lado na competência. Os limites são datas sem hora: o texto gravado
// ('2025-03-31 23:59:59.999999', ou com 'T' quando outro programa gravou) é maior que
// '2025-03-01' e menor que '2025-04-01' exatamente quando cai no mês, seja qual for a forma da hora.
std::string filtro_das_notas(Lado lado) {
  if (lado == Lado::Entrada) return "n.data_emissao >= ?1 AND n.data_emissao < ?2 AND n.status = 'Escriturada'";
  return "n.data_emissao >= ?1 AND n.data_emissao < ?2 AND n.status NOT IN "
         "('Cancelada', 'Rejeitada', 'Denegada', 'Rascunho')";
}

std::vector<Valor> limites(const Competencia& c) {
  return {Valor(c.inicio().data().iso()), Valor(c.fim_exclusivo().data().iso())};
}

}  // namespace

std::string Competencia::texto() const {
  char b[16];
  std::snprintf(b, sizeof b, "%02d/%04d", mes, ano);
  return b;
}

Competencia Competencia::anterior() const { return mes == 1 ? Competencia{ano - 1, 12} : Competencia{ano, mes - 1}; }

Instante Competencia::inicio() const { return Instante::de_data(Data(ano, mes, 1), true); }

Instante Competencia::fim_exclusivo() const {
  return Instante::de_data(mes == 12 ? Data(ano + 1, 1, 1) : Data(ano, mes + 1, 1), true);
}

Competencia competencia(int64_t ano, int64_t mes) {
  if (mes < 1 || mes > 12) throw SistemaInvalidoError("Mês inválido (use 1 a 12).");
  if (ano < 2000 || ano > 2100) throw SistemaInvalidoError("Ano inválido.");
  return {static_cast<int>(ano), static_cast<int>(mes)};
}

std::vector<Decimal> somar_itens(database::Sessao& s, const Competencia& c, Lado lado,
                                 const std::vector<std::string>& colunas) {
  const char* itens = lado == Lado::Saida ? "itens_nota_saida" : "itens_nota_entrada";
  const char* notas = lado == Lado::Saida ? "notas_saida" : "notas_entrada";
  const char* dono = lado == Lado::Saida ? "nota_saida_id" : "nota_entrada_id";
  const modelos::Tabela& t = modelos::tabela(itens);
  std::string sql = "SELECT ";
  for (size_t k = 0; k < colunas.size(); ++k) {
    // Nomes só do catálogo: quem chama escreve as colunas no código, nunca a entrada.
    if (!t.coluna(colunas[k])) throw ErroInterno("Coluna de item desconhecida: " + colunas[k]);
    sql += (k ? ", " : "") + ("COALESCE(SUM(" + centavos_sql("i." + colunas[k]) + "), 0)");
  }
  sql += std::string(" FROM ") + itens + " i JOIN " + notas + " n ON n.id = i." + dono + " WHERE " + filtro_das_notas(lado);
  const auto r = s.consultar(sql, limites(c));
  std::vector<Decimal> somas;
  for (const Valor& v : r.linhas.front()) somas.push_back(de_centavos(v));
  return somas;
}

Decimal somar_total_das_saidas(database::Sessao& s, const Competencia& c) {
  const auto r = s.consultar("SELECT COALESCE(SUM(" + centavos_sql("n.valor_total") + "), 0) FROM notas_saida n WHERE " +
                                 filtro_das_notas(Lado::Saida),
                             limites(c));
  return de_centavos(r.linhas.front().front());
}

Json dinheiro_json(const Decimal& d) { return valor_json(Valor(d.quantizar(2, Arredondamento::HALF_UP))); }

}  // namespace quelta::fiscal

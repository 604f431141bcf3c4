// Relatórios dos documentos fiscais: serviços (NFS-e), ISS por competência e todos os documentos
// do período.
#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "core/services/relatorios/relatorio_detalhe.hpp"

namespace quelta::relatorio_service::detail {

using database::Sessao;

// Builds the service list, the ISS summary by month and the merged list of fiscal documents. The
// first two turn query rows straight into lines, the ISS one after grouping in SQL. doc_fiscais
// instead collects four queries into one vector, sorts it and only then writes lines. Totals are
// added in Decimal, from the amounts before they become page numbers, and the period limits are
// bound as parameters, upper one exclusive.
Json servicos(Sessao& s, const Entrada& e, const Periodo& p) {
  const Limites l = limites(p);
  Montagem m(e);
  m.coluna("numero", "Nº", "inteiro").coluna("operacao", "Operação").coluna("data", "Emissão", "data")
      .coluna("parte", "Tomador / Prestador").coluna("discriminacao", "Discriminação")
      .coluna("valor", "Valor", "moeda").coluna("iss", "ISS", "moeda").coluna("status", "Status");
  // substr do SQLite conta caracteres, não bytes: a discriminação nunca é cortada no meio de
  // uma letra acentuada.
  database::ResultadoSql r = s.consultar(
      "SELECT f.numero, f.operacao, f.data_emissao, f.tomador_nome, f.prestador_nome, "
      "substr(f.discriminacao, 1, 60), " + centavos("f.valor_servicos") + ", " + centavos("f.valor_iss") +
          ", f.status FROM nfse_documentos f WHERE f.data_emissao >= ? AND f.data_emissao < ? "
          "ORDER BY f.data_emissao, f.id",
      {l.de, l.ate});
  Decimal prestados, tomados, iss;
  for (const auto& v : r.linhas) {
    // One flag picks both the party shown and the total that receives the amount; whatever isn't
    // exactly "Prestado" is treated as taken.
    const bool prestado = texto(v[1]) == "Prestado";
    const Decimal valor = de_centavos(v[6]);
    Json& linha = m.nova_linha();
    linha["numero"] = inteiro(v[0]);
    linha["operacao"] = texto(v[1]);
    linha["data"] = iso(v[2]);
    linha["parte"] = ou_traco(prestado ? v[3] : v[4]);
    linha["discriminacao"] = texto(v[5]);
    linha["valor"] = duas_casas(valor);
    linha["iss"] = duas_casas(de_centavos(v[7]));
    linha["status"] = texto(v[8]);
    (prestado ? prestados : tomados) += valor;
    iss += de_centavos(v[7]);
  }
  m.total_moeda("Prestados", prestados);
  m.total_moeda("Tomados", tomados);
  m.total_moeda("ISS total", iss);
  return m.resultado();
}

// Groups by the first seven characters of the competence date, so '2026-12-05' falls in '2026-12'.
// A period that starts or ends mid-month gives a line with just that part of the month.
Json nfse_iss(Sessao& s, const Entrada& e, const Periodo& p) {
  const Limites l = limites(p);
  Montagem m(e);
  m.coluna("competencia", "Competência").coluna("notas", "Notas", "inteiro").coluna("servicos", "Serviços", "moeda")
      .coluna("base", "Base de cálculo", "moeda").coluna("iss", "ISS devido", "moeda")
      .coluna("iss_retido", "ISS retido", "moeda");
  // The CASE adds a note's ISS only when iss_retido is true; zero or null goes to ELSE and adds 0.
  // The withheld column is thus a part of the ISS due, not an amount on top of it.
  database::ResultadoSql r = s.consultar(
      "SELECT substr(f.data_competencia, 1, 7) AS mes, COUNT(*), " + soma_centavos("f.valor_servicos") + ", " +
          soma_centavos("f.base_calculo") + ", " + soma_centavos("f.valor_iss") + ", SUM(CASE WHEN f.iss_retido THEN " +
          centavos("f.valor_iss") + " ELSE 0 END) FROM nfse_documentos f WHERE " +
          std::string(SERVICO_DA_OPERACAO) +
          " AND f.data_competencia >= ? AND f.data_competencia < ? GROUP BY mes ORDER BY mes",
      juntar({servico_da_operacao("Prestado"), {l.de, l.ate}}));
  Decimal servicos, iss, retido;
  for (const auto& v : r.linhas) {
    Json& linha = m.nova_linha();
    linha["competencia"] = texto(v[0]);
    linha["notas"] = inteiro(v[1]);
    linha["servicos"] = duas_casas(de_centavos(v[2]));
    linha["base"] = duas_casas(de_centavos(v[3]));
    linha["iss"] = duas_casas(de_centavos(v[4]));
    linha["iss_retido"] = duas_casas(de_centavos(v[5]));
    servicos += de_centavos(v[2]);
    iss += de_centavos(v[4]);
    retido += de_centavos(v[5]);
  }
  m.total_moeda("Serviços", servicos);
  m.total_moeda("ISS devido", iss);
  m.total_moeda("ISS retido", retido);
  return m.resultado();
}

namespace {

// Common shape for the four sources. The date stays as ISO text, which the sort compares directly.
// Members are filled by position, and valor comes last here although the queries return it before
// status.
struct Documento {
  std::string tipo, numero, serie, data, parte, status;
  Decimal valor;
};

// An integer 0 becomes a dash, as null and blank text do, while the text "0" stays as it is.
// doc_fiscais uses it for the status column too.
std::string numero_ou_traco(const Valor& v) {
  if (const auto* i = std::get_if<int64_t>(&v)) return *i == 0 ? "—" : std::to_string(*i);
  return ou_traco(v);
}

}  // namespace

Json doc_fiscais(Sessao& s, const Entrada& e, const Periodo& p) {
  const Limites l = limites(p);
  // Cada consulta dá: tipo, número, série, emissão, parte, valor (centavos), status. A ordem das
  // quatro é a do desempate (entrada, saída, NFS-e, CT-e) quando a emissão é a mesma.
  const std::string consultas[] = {
      "SELECT 'NF-e Entrada', n.numero, n.serie, n.data_emissao, p.nome_razao_social, " +
          centavos("n.valor_total") + ", n.status FROM notas_entrada n LEFT JOIN pessoas p ON p.id = n.fornecedor_id "
          "WHERE n.data_emissao >= ? AND n.data_emissao < ? ORDER BY n.data_emissao, n.id",
      "SELECT CASE WHEN n.modelo = '55' THEN 'NF-e Saída' ELSE 'NFC-e' END, n.numero, n.serie, n.data_emissao, "
      "p.nome_razao_social, " + centavos("n.valor_total") + ", n.status FROM notas_saida n "
          "LEFT JOIN pessoas p ON p.id = n.cliente_id WHERE n.data_emissao >= ? AND n.data_emissao < ? "
          "ORDER BY n.data_emissao, n.id",
      "SELECT 'NFS-e ' || f.operacao, f.numero, f.serie, f.data_emissao, "
      "CASE WHEN f.operacao = 'Tomado' THEN f.prestador_nome ELSE f.tomador_nome END, " +
          centavos("f.valor_servicos") + ", f.status FROM nfse_documentos f "
          "WHERE f.data_emissao >= ? AND f.data_emissao < ? ORDER BY f.data_emissao, f.id",
      "SELECT 'CT-e', c.numero, c.serie, c.data_emissao, c.transportadora_nome, " + centavos("c.valor_prestacao") +
          ", c.status_sefaz FROM cte_documentos c WHERE c.data_emissao >= ? AND c.data_emissao < ? "
          "ORDER BY c.data_emissao, c.id",
  };
  std::vector<Documento> docs;
  // The same two limits are bound to each query, so a new one needs exactly two ? marks and the
  // seven columns in the same order.
  for (const std::string& sql : consultas) {
    for (const auto& v : s.consultar(sql, {l.de, l.ate}).linhas)
      docs.push_back({texto(v[0]), numero_ou_traco(v[1]), ou_traco(v[2]), iso(v[3]), ou_traco(v[4]),
                      numero_ou_traco(v[6]), de_centavos(v[5])});
  }
  // ISO text in one form sorts by time without parsing. The sort must be stable: it is what keeps
  // the query order, and the id order inside a query, for equal dates.
  std::stable_sort(docs.begin(), docs.end(), [](const Documento& a, const Documento& b) { return a.data < b.data; });

  Montagem m(e);
  m.coluna("tipo", "Documento").coluna("numero", "Número").coluna("serie", "Série").coluna("data", "Emissão", "data")
      .coluna("parte", "Cliente / Fornecedor").coluna("valor", "Valor", "moeda").coluna("status", "Status");
  // The map decides the order of the totals, by the bytes of the type: "CT-e", "NF-e Entrada",
  // "NFC-e". A type with no document in the period gets no total.
  std::map<std::string, Decimal> por_tipo;
  for (const Documento& d : docs) {
    Json& linha = m.nova_linha();
    linha["tipo"] = d.tipo;
    linha["numero"] = d.numero;
    linha["serie"] = d.serie;
    linha["data"] = d.data;
    linha["parte"] = d.parte;
    linha["valor"] = duas_casas(d.valor);
    linha["status"] = d.status;
    // The first document of a type creates its entry at zero, then adds to it; the unrounded
    // Decimal is used, not the line's number.
    por_tipo[d.tipo] += d.valor;
  }
  m.total_inteiro("Documentos", static_cast<int64_t>(docs.size()));
  for (const auto& [tipo, valor] : por_tipo) m.total_moeda(tipo, valor);
  return m.resultado();
}

}  // namespace quelta::relatorio_service::detail

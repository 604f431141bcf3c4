// Montagem do INI da NF-e/NFC-e (ver nfe_documento.hpp).
#include "core/services/fiscal/nfe_documento.hpp"

#include "core/acbr/ini.hpp"
#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/comum/texto.hpp"
#include "core/services/fiscal/formato_fiscal.hpp"

namespace quelta::fiscal::nfe {

using database::Registro;

namespace {

// CNPJ, CEP and phone columns may be stored with punctuation; reducing them to digits is what lets
// later length tests (14 for a CNPJ, 11 for a CPF) work.
std::string digitos(const Registro& r, std::string_view coluna) { return texto::apenas_digitos(r.texto(coluna)); }

// Fixed-width field for the access key. Short text gains zeros on the left ("42" in 8 gives
// "00000042"); long text keeps its last n characters ("123456789" in 8 gives "23456789"), so the
// result has exactly n characters.
std::string com_zeros(std::string d, size_t n) {
  if (d.size() > n) return d.substr(d.size() - n);
  return std::string(n - d.size(), '0') + d;
}

// A stored zero counts as not filled in, just like null, so a caller never receives 0 unless it
// passes 0 as the fallback.
int64_t inteiro_ou(const Registro& r, std::string_view coluna, int64_t se_falta) {
  auto v = r.inteiro_ou_nulo(coluna);
  return v && *v != 0 ? *v : se_falta;
}

// The comparison is exact and unaccented; anything else, empty text included, goes out as "1", the
// normal purpose.
std::string finalidade(const std::string& f) {
  if (f == "Complementar") return "2";
  if (f == "Ajuste") return "3";
  if (f == "Devolucao") return "4";
  return "1";
}

struct ValoresItem {
  Decimal produto, desconto;
};

// O vProd de cada item é quantidade × preço; a diferença para o total do item é o desconto dele,
// e o desconto da própria nota é rateado pelos totais dos itens (o último leva o resto dos
// centavos), para que os totais sejam as somas dos itens e vNF feche com o valor da nota.
std::vector<ValoresItem> valores_dos_itens(const NotaParaEmissao& n) {
  std::vector<ValoresItem> v;
  std::vector<Decimal> liquidos;
  Decimal soma;
  for (const auto& i : n.itens) {
    // Rounded to cents before anything is derived from it, with ties going to the even digit: 1.5
    // × 2.35 = 3.525 becomes 3.52.
    Decimal bruto = (i.item.decimal("quantidade") * i.item.decimal("valor_unitario")).quantizar(2, Arredondamento::HALF_EVEN);
    auto total = i.item.decimal_ou_nulo("valor_total");
    // The stored item total wins over the item's own discount column, which is read only when
    // there is no total.
    Decimal liquido = total ? *total : bruto - i.item.decimal("desconto");
    Decimal proprio = bruto - liquido;
    // A total above quantity × price, such as 12.00 over 10.00, yields no discount instead of a
    // negative one. The net value keeps the 12.00 and still weighs in the sharing of the note's
    // discount.
    if (proprio.sinal() < 0) proprio = Decimal();
    v.push_back({bruto, proprio.quantizar(2, Arredondamento::HALF_EVEN)});
    liquidos.push_back(liquido);
    soma += liquido;
  }
  Decimal desconto_nota = n.nota.decimal("valor_desconto");
  // With three items of 10.00 net and a note discount of 10.00, the first two receive 3.33 each
  // and the last receives 10.00 - 6.66 = 3.34. The test for an empty list also protects the call
  // to back() below.
  if (desconto_nota.sinal() > 0 && !v.empty()) {
    Decimal distribuido;
    for (size_t k = 0; k + 1 < v.size(); ++k) {
      // When the net values do not add up to a positive sum there is no proportion to follow: the
      // shares are zero, the division is avoided and the last item takes the whole discount.
      Decimal parte = soma.sinal() > 0 ? (desconto_nota * liquidos[k]).dividir(soma, 2, Arredondamento::HALF_EVEN) : Decimal();
      v[k].desconto += parte;
      distribuido += parte;
    }
    v.back().desconto += (desconto_nota - distribuido).quantizar(2, Arredondamento::HALF_EVEN);
  }
  return v;
}

std::string tres(size_t n) { return com_zeros(std::to_string(n), 3); }

}  // namespace

std::string codigo_pagamento(std::string_view forma) {
  static const std::pair<std::string_view, std::string_view> CODIGOS[] = {
      {"Dinheiro", "01"},     {"Cheque", "02"},           {"Cartao Credito", "03"}, {"Cartao de credito", "03"},
      {"Cartao Debito", "04"}, {"Cartao de debito", "04"}, {"Crediario", "05"},      {"Vale", "10"},
      {"Pix", "17"},           {"Transferencia", "18"},
  };
  for (const auto& [f, c] : CODIGOS)
    if (f == forma) return std::string(c);
  return "99";
}

// Expects digits only, because each character is turned into a number by subtracting '0'. For
// "123" the sum is 3×2 + 2×3 + 1×4 = 16, the remainder by 11 is 5 and the digit is 11 - 5 = 6.
int digito_chave(std::string_view d) {
  int soma = 0, peso = 2;
  // The index is tested before it is decremented, so the loop goes from the last character to
  // position 0 without the unsigned value wrapping inside the body, and an empty text skips it.
  for (size_t i = d.size(); i-- > 0;) {
    soma += (d[i] - '0') * peso;
    peso = peso == 9 ? 2 : peso + 1;
  }
  int resto = soma % 11;
  return resto < 2 ? 0 : 11 - resto;
}

bool chave_valida(std::string_view chave) {
  // The order matters: the size test comes first, then the proof that all 44 characters are
  // digits, and only then the arithmetic that depends on both.
  return chave.size() == 44 && texto::apenas_digitos(chave).size() == 44 && digito_chave(chave.substr(0, 43)) == chave[43] - '0';
}

DocumentoNfe montar_documento(const NotaParaEmissao& n, const Registro& e) {
  const Registro& nota = n.nota;
  std::string modelo = nota.texto("modelo").empty() ? "55" : nota.texto("modelo");
  bool nfce = modelo == "65";
  // This one local time feeds both dhEmi and the year and month of the key, so the two agree even
  // when the note has no date and the current time is used.
  std::tm emissao = hora_local(nota.instante("data_emissao").value_or(agora_utc()));
  // The same text goes to the INI and into the key computed at the end; changing only one of them
  // would make the expected key differ from the document. Note 42 gives "00000042".
  std::string cnf = nota.id() > 0 ? com_zeros(std::to_string(nota.id()), 8) : "00000001";
  // The series comes from the company record, chosen by model, and not from the note; the key
  // reuses this value.
  int64_t serie = inteiro_ou(e, nfce ? "serie_nfce" : "serie_nfe", 1);
  std::string ibge = e.texto("codigo_ibge_municipio");

  acbr::Ini ini;
  ini.secao("infNFe").valor("versao", "4.00");
  // Columns that are null or zero fall back to a fixed value here: ambiente_nfe becomes 2, the
  // test environment, so production has to be set explicitly in the company record.
  ini.secao("Identificacao")
      .valor("cNF", cnf)
      .valor("natOp", nota.texto("natureza").empty() ? "VENDA DE MERCADORIA" : nota.texto("natureza"))
      .valor("mod", modelo)
      .valor("serie", std::to_string(serie))
      .valor("nNF", nota.texto("numero"))
      .valor("dhEmi", data_hora_br(emissao))
      .valor("tpNF", "1")
      .valor("idDest", "1")
      .valor("cMunFG", ibge)
      .valor("tpImp", nfce ? "4" : "1")
      .valor("tpEmis", "1")
      .valor("tpAmb", std::to_string(inteiro_ou(e, "ambiente_nfe", 2)))
      .valor("finNFe", finalidade(nota.texto("finalidade")))
      .valor("indFinal", "1")
      .valor("indPres", std::to_string(inteiro_ou(nota, "ind_presenca", 1)));

  ini.secao("Emitente")
      .valor("CNPJCPF", digitos(e, "cnpj"))
      .valor("xNome", e.texto("razao_social"))
      .valor("xFant", e.texto("nome_fantasia").empty() ? e.texto("razao_social") : e.texto("nome_fantasia"))
      .valor("IE", digitos(e, "inscricao_estadual"))
      .valor("CRT", std::to_string(inteiro_ou(e, "crt", 1)))
      .valor("xLgr", e.texto("logradouro"))
      .valor("nro", e.texto("numero").empty() ? "S/N" : e.texto("numero"))
      .valor("xCpl", e.texto("complemento"))
      .valor("xBairro", e.texto("bairro"))
      .valor("cMun", ibge)
      .valor("xMun", e.texto("cidade"))
      .valor("UF", e.texto("uf"))
      .valor("CEP", digitos(e, "cep"))
      .valor("Fone", digitos(e, "telefone"))
      .valor("cMunFG", ibge);

  ini.secao("Destinatario");
  if (!n.cliente) {
    ini.valor("xNome", "CONSUMIDOR").valor("indIEDest", "9");
  } else {
    const Registro& c = *n.cliente;
    std::string doc = digitos(c, "cpf_cnpj");
    // The ie_rg column alone does not make a taxpayer: a 14-digit document is also required, so a
    // person with a CPF and something in that column still goes out with indIEDest 9 and no IE.
    bool contribuinte = doc.size() == 14 && !texto::aparar(c.texto("ie_rg")).empty();
    ini.valor("xNome", c.texto("nome_razao_social")).valor("indIEDest", contribuinte ? "1" : "9");
    // A document with neither 14 nor 11 digits is left out, and the section then carries the name
    // without CNPJ or CPF.
    if (doc.size() == 14) {
      ini.valor("CNPJ", doc);
      if (contribuinte) ini.valor("IE", c.texto("ie_rg"));
    } else if (doc.size() == 11) {
      ini.valor("CPF", doc);
    }
    if (!n.enderecos_cliente.empty()) {
      const Registro& a = n.enderecos_cliente.front();
      ini.valor("xLgr", a.texto("logradouro"))
          .valor("nro", a.texto("numero").empty() ? "S/N" : a.texto("numero"))
          .valor("xBairro", a.texto("bairro"))
          .valor("cMun", a.texto("cod_municipal"))
          .valor("xMun", a.texto("cidade"))
          .valor("UF", a.texto("uf"))
          .valor("CEP", digitos(a, "cep"));
    }
  }

  // One entry per item in the same order, which is what allows valores[k] to be paired with
  // n.itens[k] below.
  std::vector<ValoresItem> valores = valores_dos_itens(n);
  Decimal total_produtos, total_desconto;
  for (size_t k = 0; k < n.itens.size(); ++k) {
    const Registro& i = n.itens[k].item;
    const std::optional<Registro>& p = n.itens[k].produto;
    std::string numero = tres(k + 1);
    std::string ean = p ? p->texto("codigo_barras") : "SEM GTIN";
    std::string unidade = p ? p->texto("unidade") : "UN";
    std::string ncm = i.texto("ncm");
    // The NCM recorded on the item has priority, then the product's, and eight zeros fill the
    // field when both are empty.
    if (ncm.empty() && p) ncm = p->texto("ncm");
    if (ncm.empty()) ncm = "00000000";
    std::string qtd = quantia(i.decimal_ou_nulo("quantidade"), 4), unitario = quantia(i.decimal_ou_nulo("valor_unitario"), 4);
    // The totals add the same rounded values written for each item, so vProd and vDesc in the
    // total section match the sum of the lines.
    total_produtos += valores[k].produto;
    total_desconto += valores[k].desconto;
    // The three-digit number ties the sections of one item together: the first item uses
    // Produto001, ICMS001, PIS001 and COFINS001.
    ini.secao("Produto" + numero)
        .valor("cProd", p ? p->texto("codigo_barras") : std::to_string(i.id()))
        .valor("cEAN", ean)
        .valor("xProd", i.texto("descricao"))
        .valor("NCM", ncm)
        .valor("CFOP", i.texto("cfop").empty() ? "5102" : i.texto("cfop"))
        .valor("uCom", unidade)
        .valor("qCom", qtd)
        .valor("vUnCom", unitario)
        .valor("vProd", quantia(valores[k].produto))
        .valor("cEANTrib", ean)
        .valor("uTrib", unidade)
        .valor("qTrib", qtd)
        .valor("vUnTrib", unitario)
        .valor("vDesc", quantia(valores[k].desconto))
        .valor("indTot", "1");
    std::string cst = i.texto("cst_icms").empty() ? "00" : i.texto("cst_icms");
    ini.secao("ICMS" + numero).valor("orig", std::to_string(i.inteiro_ou_nulo("origem").value_or(0)));
    // The length tells the two code tables apart: three characters, such as "102", is a CSOSN and
    // goes without base, rate or value; "00" is a CST and carries them.
    if (cst.size() == 3) {
      ini.valor("CSOSN", cst);
    } else {
      ini.valor("CST", cst)
          .valor("vBC", quantia(i.decimal_ou_nulo("base_calculo_icms")))
          .valor("pICMS", quantia(i.decimal_ou_nulo("aliquota_icms").value_or(Decimal())))
          .valor("vICMS", quantia(i.decimal_ou_nulo("valor_icms")));
    }
    ini.secao("PIS" + numero).valor("CST", "07").valor("vPIS", quantia(i.decimal_ou_nulo("valor_pis")));
    ini.secao("COFINS" + numero).valor("CST", "07").valor("vCOFINS", quantia(i.decimal_ou_nulo("valor_cofins")));
  }
  ini.secao("Total")
      .valor("vProd", quantia(total_produtos))
      .valor("vDesc", quantia(total_desconto))
      .valor("vNF", quantia(nota.decimal_ou_nulo("valor_total")));
  ini.secao("pag001")
      .valor("tPag", codigo_pagamento(nota.texto("forma_pagamento")))
      .valor("vPag", quantia(nota.decimal_ou_nulo("valor_total")));
  if (!nota.texto("observacao").empty())
    ini.secao("DadosAdicionais").valor("infCpl", texto::cortar(nota.texto("observacao"), 5000));

  DocumentoNfe d{ini.texto(), {}};
  // A chave que a SEFAZ dará: cUF, AAMM da emissão, CNPJ, modelo, série, número, tipo de emissão,
  // código numérico e o dígito. Sem UF, CNPJ ou número não há chave a esperar.
  std::string cuf = ibge.size() >= 2 ? ibge.substr(0, 2) : "";
  std::string cnpj = digitos(e, "cnpj"), numero = texto::apenas_digitos(nota.texto("numero"));
  // A number above nine digits leaves the key empty, because com_zeros would cut its leading
  // digits and produce the key of another note.
  if (cuf.size() == 2 && cnpj.size() == 14 && !numero.empty() && numero.size() <= 9) {
    char aamm[32];
    // tm_year counts from 1900 and tm_mon from 0: June 2025 is 125 and 5, which gives "2506".
    std::snprintf(aamm, sizeof aamm, "%02d%02d", emissao.tm_year % 100, emissao.tm_mon + 1);
    // The widths must add up to the 43 digits the check digit is computed on: 2 + 4 + 14 + 2 + 3 +
    // 9 + 1 + 8.
    std::string base = cuf + aamm + cnpj + com_zeros(modelo, 2) + com_zeros(std::to_string(serie), 3) +
                       com_zeros(numero, 9) + "1" + cnf;
    d.chave = base + std::to_string(digito_chave(base));
  }
  return d;
}

std::string montar_ini_documento(const NotaParaEmissao& nota, const Registro& empresa) {
  return montar_documento(nota, empresa).ini;
}

}  // namespace quelta::fiscal::nfe

// Importação do XML de NF-e. A leitura (ler_nfe) é pura: o texto vira NfeLida sem tocar no banco,
// e é ela que o fuzz exercita. A gravação faz, dentro de um só BEGIN IMMEDIATE, a conferência de
// duplicidade pela chave, o fornecedor e a nota com os itens: duas estações importando o mesmo
// arquivo ao mesmo tempo não gravam duas notas.
//
// Segurança da leitura: o pugixml não busca nada de fora e não expande entidades declaradas (só
// as cinco do XML e as referências numéricas); mesmo assim um XML com DOCTYPE é recusado, porque
// NF-e nenhuma traz um e quem manda um quer ver o que o leitor faz com ele. O tamanho é limitado
// antes de ler.
#include "core/services/fiscal/importacao_xml.hpp"

#include <pugixml.hpp>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <nlohmann/json.hpp>

#include "core/comum/arquivo.hpp"
#include "core/comum/csv.hpp"
#include "core/comum/texto.hpp"
#include "core/services/pessoas/pessoa_service.hpp"

namespace quelta::fiscal {

namespace {

using database::Registro;
using database::Sessao;

// O espaço de nomes da NF-e. O prefixo é escolha de quem escreveu o arquivo ("<NFe xmlns=...>",
// "<nfe:NFe xmlns:nfe=...>"); o que identifica o elemento é o URI a que o prefixo leva.
constexpr std::string_view NS_NFE = "http://www.portalfiscal.inf.br/nfe";

std::string_view nome_local(const char* nome) {
  std::string_view n(nome);
  const size_t p = n.find(':');
  return p == std::string_view::npos ? n : n.substr(p + 1);
}

// O URI do prefixo do elemento: a declaração xmlns mais próxima, dele para cima.
std::string_view uri_de(pugi::xml_node n) {
  std::string_view nome(n.name());
  const size_t p = nome.find(':');
  std::string atributo = "xmlns";
  if (p != std::string_view::npos) atributo += ":" + std::string(nome.substr(0, p));
  for (pugi::xml_node x = n; x && x.type() == pugi::node_element; x = x.parent())
    if (pugi::xml_attribute a = x.attribute(atributo.c_str())) return a.value();
  return {};
}

bool e_da_nfe(pugi::xml_node n, std::string_view local) {
  return n.type() == pugi::node_element && nome_local(n.name()) == local && uri_de(n) == NS_NFE;
}

// O filho da NF-e com esse nome, ou nó vazio.
pugi::xml_node filho(pugi::xml_node pai, std::string_view local) {
  if (!pai) return {};
  for (pugi::xml_node c = pai.first_child(); c; c = c.next_sibling())
    if (e_da_nfe(c, local)) return c;
  return {};
}

// O primeiro elemento da NF-e com esse nome abaixo de `raiz`, em ordem de documento. A descida é
// pelos ponteiros de pai e irmão, sem pilha: um arquivo com aninhamento fundo não estoura nada.
pugi::xml_node primeiro_abaixo(pugi::xml_node raiz, std::string_view local) {
  if (!raiz) return {};
  pugi::xml_node n = raiz.first_child();
  while (n) {
    if (e_da_nfe(n, local)) return n;
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    while (n && n != raiz && !n.next_sibling()) n = n.parent();
    if (!n || n == raiz) break;
    n = n.next_sibling();
  }
  return {};
}

pugi::xml_node primeiro_elemento(pugi::xml_node pai) {
  if (!pai) return {};
  for (pugi::xml_node c = pai.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) return c;
  return {};
}

// Texto aparado do filho; ausente ou em branco dá vazio.
std::string texto_de(pugi::xml_node pai, std::string_view local) {
  pugi::xml_node n = filho(pai, local);
  return n ? texto::aparar(n.text().get()) : std::string();
}

// Valor do filho como decimal exato; ausente ou ilegível dá o padrão.
Decimal valor_de(pugi::xml_node pai, std::string_view local, Decimal padrao = Decimal()) {
  const std::string t = texto_de(pai, local);
  if (t.empty()) return padrao;
  return Decimal::tentar_texto(t).value_or(padrao);
}

Instante data_emissao(pugi::xml_node ide) {
  if (auto t = Instante::tentar_iso(texto_de(ide, "dhEmi"))) return *t;
  if (auto d = Data::tentar_iso(texto_de(ide, "dEmi")); d && texto_de(ide, "dEmi").size() == 10)
    return Instante::de_data(*d, true);
  return agora_utc();
}

ItemLido ler_item(pugi::xml_node det, int sequencia) {
  ItemLido it;
  it.sequencia = sequencia;
  pugi::xml_node prod = filho(det, "prod");
  pugi::xml_node imposto = filho(det, "imposto");
  it.descricao = texto_de(prod, "xProd");
  if (it.descricao.empty()) it.descricao = "Item " + std::to_string(sequencia);
  it.cfop = texto_de(prod, "CFOP");
  it.ncm = texto_de(prod, "NCM");
  it.cest = texto_de(prod, "CEST");
  it.codigo_barras = texto_de(prod, "cEAN");
  if (it.codigo_barras.empty() || texto::maiusculas(it.codigo_barras) == "SEM GTIN")
    it.codigo_barras = texto_de(prod, "cProd");
  it.quantidade = valor_de(prod, "qCom", Decimal::de_inteiro(1));
  it.valor_unitario = valor_de(prod, "vUnCom");
  it.desconto = valor_de(prod, "vDesc");
  it.frete = valor_de(prod, "vFrete");
  it.seguro = valor_de(prod, "vSeg");
  it.outras_despesas = valor_de(prod, "vOutro");
  it.valor_total = valor_de(prod, "vProd");

  // O grupo do ICMS é o primeiro elemento dentro de ICMS, seja qual for a variante (ICMS00,
  // ICMS60, ICMSSN102 ...); no Simples Nacional o código vem em CSOSN e não há base nem valor.
  pugi::xml_node icms = primeiro_elemento(primeiro_abaixo(imposto, "ICMS"));
  if (icms) {
    it.cst_icms = texto_de(icms, "CST");
    if (it.cst_icms.empty()) it.cst_icms = texto_de(icms, "CSOSN");
    it.origem = texto::inteiro_de_digitos(texto_de(icms, "orig"));
    it.base_calculo_icms = valor_de(icms, "vBC");
    it.valor_icms = valor_de(icms, "vICMS");
    it.valor_icms_st = valor_de(icms, "vICMSST");
    const std::string p = texto_de(icms, "pICMS");
    if (!p.empty()) {
      auto d = Decimal::tentar_texto(p);
      // A alíquota é a única leitura sem padrão: gravar 0 no lugar de um valor ilegível mudaria
      // o crédito de ICMS da apuração sem ninguém ver.
      if (!d) throw ValorInvalidoError("Alíquota de ICMS ilegível no item " + std::to_string(sequencia) + ": " + p);
      it.aliquota_icms = *d;
    }
  }
  it.valor_ipi = valor_de(primeiro_abaixo(primeiro_abaixo(imposto, "IPI"), "IPITrib"), "vIPI");
  it.valor_pis = valor_de(primeiro_elemento(primeiro_abaixo(imposto, "PIS")), "vPIS");
  it.valor_cofins = valor_de(primeiro_elemento(primeiro_abaixo(imposto, "COFINS")), "vCOFINS");
  return it;
}

std::optional<EmitenteLido> ler_emitente(pugi::xml_node emit) {
  if (!emit) return std::nullopt;
  EmitenteLido e;
  std::string doc = texto_de(emit, "CNPJ");
  if (doc.empty()) doc = texto_de(emit, "CPF");
  // A forma gravada do cadastro de pessoas: só dígitos (e as letras do CNPJ alfanumérico, que
  // tirar para ficar só com os dígitos daria outro documento).
  try {
    e.documento = pessoa_service::normalizar_documento(doc).value_or("");
  } catch (const ValorInvalidoError&) {
    throw XmlInvalidoError("O CPF/CNPJ do emitente não é válido: " + doc);
  }
  e.nome = texto_de(emit, "xNome");
  if (e.nome.empty()) e.nome = "Fornecedor sem nome";
  e.ie = texto_de(emit, "IE");
  return e;
}

// Texto na coluna: vazio fica nulo e o que passa do tamanho declarado é cortado (o outro
// programa lê estas colunas com os tamanhos do catálogo).
void definir_texto(Registro& r, std::string_view coluna, const std::string& v) {
  if (v.empty()) {
    r.definir(coluna, Valor(Nulo{}));
    return;
  }
  const modelos::Coluna* c = r.tabela().coluna(coluna);
  r.definir(coluna, Valor(c && c->tamanho > 0 ? texto::cortar(v, static_cast<size_t>(c->tamanho)) : v));
}

void preencher_nota(Registro& n, const NfeLida& nfe, std::string_view xml) {
  definir_texto(n, "chave", nfe.chave);
  definir_texto(n, "numero", nfe.numero);
  definir_texto(n, "serie", nfe.serie);
  definir_texto(n, "modelo", nfe.modelo);
  definir_texto(n, "natureza", nfe.natureza);
  n.definir("data_emissao", nfe.data_emissao);
  n.definir("status", "Rascunho");
  n.definir("xml_original", Valor(std::string(xml)));
  n.definir("valor_produtos", nfe.valor_produtos);
  n.definir("valor_desconto", nfe.valor_desconto);
  n.definir("valor_total", nfe.valor_total);
}

void preencher_item(Registro& r, const ItemLido& it, std::optional<int64_t> produto_id) {
  r.definir("produto_id", produto_id ? Valor(*produto_id) : Valor(Nulo{}));
  r.definir("sequencia", Valor(int64_t{it.sequencia}));
  definir_texto(r, "descricao", it.descricao);
  definir_texto(r, "cfop", it.cfop);
  definir_texto(r, "ncm", it.ncm);
  definir_texto(r, "cest", it.cest);
  r.definir("quantidade", it.quantidade);
  r.definir("valor_unitario", it.valor_unitario);
  r.definir("desconto", it.desconto);
  r.definir("frete", it.frete);
  r.definir("seguro", it.seguro);
  r.definir("outras_despesas", it.outras_despesas);
  r.definir("valor_total", it.valor_total);
  definir_texto(r, "cst_icms", it.cst_icms);
  r.definir("origem", it.origem ? Valor(*it.origem) : Valor(Nulo{}));
  r.definir("base_calculo_icms", it.base_calculo_icms);
  r.definir("valor_icms", it.valor_icms);
  r.definir("aliquota_icms", it.aliquota_icms ? Valor(*it.aliquota_icms) : Valor(Nulo{}));
  r.definir("valor_icms_st", it.valor_icms_st);
  r.definir("valor_ipi", it.valor_ipi);
  r.definir("valor_pis", it.valor_pis);
  r.definir("valor_cofins", it.valor_cofins);
}

// Os produtos dos códigos de barras dos itens, numa consulta só: código -> produto.
std::map<std::string, Registro> produtos_dos_itens(Sessao& s, const std::vector<ItemLido>& itens) {
  std::vector<Valor> codigos;
  for (const ItemLido& it : itens)
    if (!it.codigo_barras.empty()) codigos.push_back(Valor(it.codigo_barras));
  std::map<std::string, Registro> r;
  if (codigos.empty()) return r;
  for (Registro& p : s.consulta("produtos").onde_em("codigo_barras", codigos).todos())
    r.emplace(p.texto("codigo_barras"), p);
  return r;
}

const Registro* achar(const std::map<std::string, Registro>& produtos, const std::string& codigo) {
  auto i = codigo.empty() ? produtos.end() : produtos.find(codigo);
  return i == produtos.end() ? nullptr : &i->second;
}

std::optional<int64_t> id_de(const Registro* p) { return p ? std::optional<int64_t>(p->id()) : std::nullopt; }

std::optional<Registro> pessoa_do_documento(Sessao& s, const std::string& documento) {
  if (documento.empty()) return std::nullopt;
  return s.consulta("pessoas").onde("cpf_cnpj", "=", Valor(documento)).ordenar("id").primeiro();
}

std::optional<Registro> nota_da_chave(Sessao& s, const std::string& chave) {
  if (chave.empty()) return std::nullopt;
  return s.consulta("notas_entrada").onde("chave", "=", Valor(chave)).ordenar("id").primeiro();
}

void recusar_duplicada(Sessao& s, const NfeLida& nfe) {
  if (auto outra = nota_da_chave(s, nfe.chave))
    throw XmlInvalidoError("Esta NF-e já foi importada (nota " + outra->texto_ou_nulo("numero").value_or("") +
                           ", chave " + nfe.chave + ").");
}

// O fornecedor do emitente: o cadastrado com o mesmo documento, ou um novo; nos dois casos marcado
// como fornecedor, com o tipo de pessoa pelo documento e a IE quando ainda não tem.
Registro fornecedor(Sessao& s, const EmitenteLido& e) {
  std::optional<Registro> p = pessoa_do_documento(s, e.documento);
  if (!p) {
    p = s.novo("pessoas");
    definir_texto(*p, "nome_razao_social", e.nome);
    definir_texto(*p, "cpf_cnpj", e.documento);
  }
  p->definir("e_fornecedor", true);
  p->definir("pessoa_fisica", e.documento.size() == 11);
  if (texto::aparar(p->texto_ou_nulo("ie_rg").value_or("")).empty() && !e.ie.empty()) definir_texto(*p, "ie_rg", e.ie);
  return *p;
}

}  // namespace

std::string ler_arquivo_xml(const std::string& caminho) {
  std::error_code ec;
  if (caminho.empty() || !std::filesystem::is_regular_file(caminho, ec))
    throw XmlInvalidoError("Arquivo não encontrado: " + caminho);
  const auto tamanho = std::filesystem::file_size(caminho, ec);
  if (!ec && tamanho > TAMANHO_MAXIMO_XML)
    throw XmlInvalidoError("Arquivo grande demais para uma NF-e (mais de 5 MB): " + caminho);
  errno = 0;
  std::ifstream f(caminho, std::ios::binary);
  if (!f) throw XmlInvalidoError("Não foi possível ler o arquivo: " + arquivo::erro_do_sistema(errno ? errno : EIO));
  // Lê em pedaços e para no primeiro byte além do limite: um arquivo que cresceu depois do tamanho
  // visto acima também é recusado, sem ser lido inteiro.
  std::string bytes;
  if (!ec) bytes.reserve(static_cast<size_t>(tamanho));
  std::string pedaco(size_t{1} << 16, '\0');
  while (f.read(pedaco.data(), static_cast<std::streamsize>(pedaco.size())) || f.gcount() > 0) {
    bytes.append(pedaco.data(), static_cast<size_t>(f.gcount()));
    if (bytes.size() > TAMANHO_MAXIMO_XML)
      throw XmlInvalidoError("Arquivo grande demais para uma NF-e (mais de 5 MB): " + caminho);
  }
  if (f.bad()) throw XmlInvalidoError("Não foi possível ler o arquivo: " + arquivo::erro_do_sistema(errno ? errno : EIO));
  return csv::decodificar(bytes);
}

NfeLida ler_nfe(std::string_view xml) {
  if (xml.size() > TAMANHO_MAXIMO_XML) throw XmlInvalidoError("XML grande demais para uma NF-e (mais de 5 MB).");
  // O texto já chega em UTF-8 (ler_arquivo_xml): a declaração de codificação do arquivo, que
  // pode dizer ISO-8859-1, não vale mais e não é seguida.
  std::string_view corpo = xml;
  if (corpo.substr(0, 3) == "\xEF\xBB\xBF") corpo.remove_prefix(3);
  pugi::xml_document doc;
  const pugi::xml_parse_result r =
      doc.load_buffer(corpo.data(), corpo.size(), pugi::parse_default | pugi::parse_doctype, pugi::encoding_utf8);
  if (!r) throw XmlInvalidoError(std::string("XML inválido: ") + r.description());
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling())
    if (n.type() == pugi::node_doctype)
      throw XmlInvalidoError("XML inválido: declarações DOCTYPE não são aceitas em uma NF-e.");

  pugi::xml_node inf = primeiro_abaixo(doc, "infNFe");
  if (!inf) throw XmlInvalidoError("XML não contém uma NF-e (elemento infNFe ausente).");

  NfeLida nfe;
  // Aparado depois de tirar o "NFe": "NFe 3526..." não vira uma chave começada por espaço.
  std::string id = inf.attribute("Id").value();
  for (size_t p; (p = id.find("NFe")) != std::string::npos;) id.erase(p, 3);
  nfe.chave = texto::aparar(id);
  pugi::xml_node ide = filho(inf, "ide");
  nfe.numero = texto_de(ide, "nNF");
  nfe.serie = texto_de(ide, "serie");
  nfe.modelo = texto_de(ide, "mod");
  if (nfe.modelo.empty()) nfe.modelo = "55";
  nfe.natureza = texto_de(ide, "natOp");
  nfe.data_emissao = data_emissao(ide);
  nfe.emitente = ler_emitente(filho(inf, "emit"));

  int seq = 0;
  for (pugi::xml_node d = inf.first_child(); d; d = d.next_sibling())
    if (e_da_nfe(d, "det")) nfe.itens.push_back(ler_item(d, ++seq));
  if (nfe.itens.empty()) throw XmlInvalidoError("A NF-e não contém itens.");

  if (pugi::xml_node tot = primeiro_abaixo(inf, "ICMSTot")) {
    nfe.valor_produtos = valor_de(tot, "vProd");
    nfe.valor_desconto = valor_de(tot, "vDesc");
    nfe.valor_total = valor_de(tot, "vNF");
  } else {
    for (const ItemLido& it : nfe.itens) nfe.valor_produtos += it.valor_total;
    nfe.valor_total = nfe.valor_produtos;
  }
  return nfe;
}

NotaImportada importar_xml(Sessao& s, std::string_view xml) {
  const NfeLida nfe = ler_nfe(xml);
  // A conferência da chave e a gravação na mesma transação de escrita: a segunda estação espera
  // a primeira terminar e então vê a nota dela.
  s.iniciar_escrita();
  try {
    recusar_duplicada(s, nfe);
    std::optional<Registro> quem;
    if (nfe.emitente) {
      quem = fornecedor(s, *nfe.emitente);
      s.flush();  // o id do fornecedor novo, que a nota referencia
    }
    NotaImportada r{s.novo("notas_entrada"), {}, quem};
    preencher_nota(r.nota, nfe, xml);
    r.nota.definir("fornecedor_id", quem ? Valor(quem->id()) : Valor(Nulo{}));
    s.flush();
    const auto produtos = produtos_dos_itens(s, nfe.itens);
    for (const ItemLido& it : nfe.itens) {
      Registro item = s.novo("itens_nota_entrada");
      preencher_item(item, it, id_de(achar(produtos, it.codigo_barras)));
      item.definir("nota_entrada_id", Valor(r.nota.id()));
      r.itens.push_back(item);
    }
    s.commit();
    return r;
  } catch (...) {
    s.rollback();
    throw;
  }
}

NotaImportada importar_arquivo(Sessao& s, const std::string& caminho) { return importar_xml(s, ler_arquivo_xml(caminho)); }

Json previsualizar_xml(Sessao& s, std::string_view xml) {
  const NfeLida nfe = ler_nfe(xml);
  // Registros soltos, fora da sessão: a prévia passa pelas mesmas conversões da gravação (um valor
  // que não cabe na coluna aparece já aqui) sem gravar nada.
  Registro nota = Registro::criar("notas_entrada");
  preencher_nota(nota, nfe, "");
  Json j = database::registro_json(nota);
  for (const char* fora : {"id", "uuid", "criado_em", "alterado_em", "pendente_sincronizacao", "row_version",
                           "dispositivo_origem", "xml_original", "fornecedor_id"})
    j.erase(fora);
  auto duplicada = nota_da_chave(s, nfe.chave);
  j["duplicada"] = duplicada ? Json(duplicada->texto_ou_nulo("numero").value_or("")) : Json(nullptr);
  if (nfe.emitente) {
    auto p = pessoa_do_documento(s, nfe.emitente->documento);
    j["fornecedor"] = {{"id", p ? Json(p->id()) : Json(nullptr)},
                       {"nome", p ? p->texto("nome_razao_social") : nfe.emitente->nome},
                       {"documento", nfe.emitente->documento},
                       {"novo", !p}};
  } else {
    j["fornecedor"] = nullptr;
  }
  Json itens = Json::array();
  const auto produtos = produtos_dos_itens(s, nfe.itens);
  for (const ItemLido& it : nfe.itens) {
    const Registro* produto = achar(produtos, it.codigo_barras);
    Registro item = Registro::criar("itens_nota_entrada");
    preencher_item(item, it, id_de(produto));
    Json ji = database::registro_json(item);
    for (const char* fora : {"id", "uuid", "criado_em", "alterado_em", "pendente_sincronizacao", "row_version",
                             "dispositivo_origem", "nota_entrada_id"})
      ji.erase(fora);
    ji["codigo_barras"] = it.codigo_barras;
    ji["produto"] = produto ? Json(produto->texto("descricao")) : Json(nullptr);
    itens.push_back(std::move(ji));
  }
  j["itens"] = std::move(itens);
  return j;
}

}  // namespace quelta::fiscal

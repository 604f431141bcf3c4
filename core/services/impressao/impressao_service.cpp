/*
 * Prints sale receipts, order slips and a test page on the configured printer and answers with a
 * small Json result. A stored row is mapped to Json, turned into text by a layout function
 * together with the company and configuration data, and handed to imprimir_texto. That function
 * checks the configuration, rewrites the library's INI file and only then loads the library and
 * sends the text. Failures on this path travel as ImpressaoError, and the sale, order and test
 * entry points turn them into ok false with a message. The configuration row is read from the
 * session on each call, not kept between calls.
 */
#include "core/services/impressao/impressao_service.hpp"

#include <fstream>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "core/acbr/biblioteca.hpp"
#include "core/acbr/ini.hpp"
#include "core/comum/texto.hpp"
#include "core/database/database.hpp"
#include "core/database/sessao.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"
#include "core/services/impressao/cupom.hpp"

namespace quelta::impressao_service {

namespace fs = std::filesystem;
using database::Registro;
using database::Sessao;

namespace {

constexpr const char* MODULO = "posprinter";

// A null column becomes a default Decimal, so the layouts get text for each amount and need no
// null check.
std::string decimal_texto(const Registro& r, std::string_view coluna) {
  return r.decimal_ou_nulo(coluna).value_or(Decimal()).texto();
}

// Os instantes ficam gravados em UTC; o papel mostra a hora do relógio da loja.
std::string hora_local(const std::optional<Instante>& t) {
  if (!t) return {};
  // Integer division truncates toward zero, so instants before 1970 need one second less to round
  // down: -1500000 µs gives -1, then -2. An exact -2000000 has remainder 0 and stays -2.
  const int64_t us = t->micros();
  return impressao::hora_local(us / 1000000 - (us % 1000000 < 0 ? 1 : 0));
}

std::string aparado(const Registro& r, std::string_view coluna) { return texto::aparar(r.texto(coluna)); }

// O operador da venda é o da sessão de caixa em que ela entrou (a venda não guarda o nome);
// venda sem sessão de caixa sai sem a linha do operador.
std::string operador_da_venda(Sessao& s, const Registro& venda) {
  auto id = venda.inteiro_ou_nulo("caixa_sessao_id");
  if (!id) return {};
  auto c = s.obter("caixa_sessoes", *id);
  return c ? aparado(*c, "operador_nome") : std::string();
}

// Empty both when the document has no cliente_id and when the person's row is not found;
// dados_para_pedido relies on that to fall back to the name written on the order.
std::string nome_da_pessoa(Sessao& s, const Registro& doc) {
  auto id = doc.inteiro_ou_nulo("cliente_id");
  if (!id) return {};
  auto p = s.obter("pessoas", *id);
  return p ? aparado(*p, "nome_razao_social") : std::string();
}

// Shared by sale items and order items, so both tables must keep these five column names. Amounts
// go as text and never pass through floating point.
Json item_json(const Registro& i) {
  return Json{{"descricao", i.texto("descricao")},
              {"quantidade", decimal_texto(i, "quantidade")},
              {"preco_unitario", decimal_texto(i, "preco_unitario")},
              {"desconto", decimal_texto(i, "desconto")},
              {"total", decimal_texto(i, "total")}};
}

// A mensagem da falha da biblioteca como o operador a entende, com a porta configurada.
std::string traduzir_falha(const std::string& texto_falha, const std::string& porta_configurada) {
  const std::string porta = porta_configurada.empty() ? "(sem porta)" : porta_configurada;
  const std::string t = texto::minusculas(texto_falha);
  // This test comes before the access one, so a message that contains both "cannot open" and
  // "access" is reported as a port that could not be opened.
  if (t.find("não foi possível abrir") != std::string::npos || t.find("cannot open") != std::string::npos)
    return "Não foi possível abrir a porta " + porta + ". Confira se a impressora está ligada e se a porta está correta.";
  if (t.find("acesso") != std::string::npos || t.find("access") != std::string::npos)
    return "Acesso negado à porta " + porta + ". Outro programa pode estar usando-a.";
  // Unrecognised messages are passed on with the port in front, cut at 200 so a long library text
  // does not flood the screen.
  return "Falha ao imprimir em " + porta + ": " + texto::cortar(texto_falha, 200);
}

void gravar_configuracao(const Registro& config) {
  const fs::path arquivo = arquivo_configuracao();
  std::error_code e;
  // An error creating the folder is not raised here: if the folder is really missing, the write
  // below fails and the check on the stream reports it.
  fs::create_directories(arquivo.parent_path(), e);
  std::ofstream out(arquivo, std::ios::binary | std::ios::trunc);
  out << texto_configuracao(config, arquivo.parent_path());
  // Closing before the test flushes the buffer, so a full disk shows up in the stream state. It
  // also leaves the file complete before the library opens it.
  out.close();
  if (!out) throw ImpressaoError("Não foi possível gravar a configuração da impressora em " + arquivo.string() + ".");
}

// Imprimir e a gaveta entre Ativar e Desativar; Desativar vem sempre depois de Ativar, também
// quando Ativar ou Imprimir falham, para a porta não ficar presa pela biblioteca.
void enviar(acbr::BibliotecaAcbr& lib, const std::string& texto, int32_t vias, bool gaveta) {
  // Lives until the function returns or throws, so it covers the Desativar calls on both paths.
  acbr::EmUso uso(lib);
  try {
    lib.chamar("Ativar");
    // The number of copies goes to the library in a single call; there is no loop over copies
    // here.
    lib.chamar("Imprimir", {texto, true, true, true, vias});
    // Reached only after Imprimir returned without throwing, so a failed print leaves the drawer
    // closed.
    if (gaveta) lib.chamar("AbrirGaveta");
  } catch (...) {
    // A second failure here must not replace the first one, which the bare throw below rethrows.
    try {
      lib.chamar("Desativar");
    } catch (const std::exception&) {
      // A falha que interessa ao operador é a primeira.
    }
    throw;
  }
  // Kept outside the try: if it were inside and failed, the handler would call Desativar a second
  // time.
  lib.chamar("Desativar");
}

Json recusa(const std::string& erro, std::optional<int64_t> numero = std::nullopt) {
  Json r{{"ok", false}, {"erro", erro}};
  if (numero) r["numero"] = *numero;
  return r;
}

// Only ImpressaoError becomes an answer. Other exceptions, such as one from the database, pass
// through to the caller.
Json imprimir_layout(Sessao& s, const std::string& texto, int64_t numero, std::optional<int64_t> copias) {
  try {
    Json r = imprimir_texto(s, texto, copias);
    return Json{{"ok", true}, {"numero", numero}, {"porta", r["porta"]}, {"copias", r["copias"]}};
  } catch (const ImpressaoError& e) {
    return recusa(e.what(), numero);
  }
}

// Venda e pedido: o registro lido, o mapa dele, o layout e o envio.
Json imprimir_registro(Sessao& s, std::string_view tabela, int64_t id, const std::string& nao_achado,
                       Json (*mapear)(Sessao&, const Registro&), std::string (*montar)(const Json&, const Json&, const Json&),
                       std::optional<int64_t> copias) {
  auto r = s.obter(tabela, id);
  if (!r) return recusa(nao_achado);
  // Without a configuration row the text is still built, using the defaults of config_para_dict;
  // the refusal comes afterwards from imprimir_texto.
  const std::string texto = montar(mapear(s, *r), dados_da_empresa(s), config_para_dict(configuracao(s)));
  // The answer carries the document's numero, not its id: a sale with id 57 and numero 1020
  // answers 1020.
  return imprimir_layout(s, texto, r->inteiro("numero"), copias);
}

}  // namespace

std::optional<Registro> configuracao(Sessao& s) {
  return s.consulta("configuracoes_impressora").ordenar("id").limite(1).primeiro();
}

std::string rotulo_modelo(int64_t codigo) {
  for (const auto& o : sistema::impressao_modelos())
    if (o.valor == std::to_string(codigo)) return o.rotulo;
  return "?";
}

std::vector<std::string> portas_disponiveis() {
  std::vector<std::string> portas;
  if (!acbr::disponivel(MODULO)) return portas;
  try {
    // Created without a configuration file, so the ports can be listed before any printer has been
    // set up.
    acbr::BibliotecaAcbr lib(MODULO);
    acbr::EmUso uso(lib);
    // The reply is one string with the names separated by a bar: "COM1|COM3" gives two ports.
    portas = texto::partes_preenchidas(lib.chamar_com_resposta("AcharPortas"), '|');
  } catch (const std::exception&) {
    // Sem lista de portas o operador ainda digita a porta; a tela não pode cair por isso.
    return {};
  }
  return portas;
}

// The writer of the file and the library constructor both take the path from here, so they cannot
// drift apart.
fs::path arquivo_configuracao() { return database::diretorio_dados() / "impressao" / "acbrlib_posprinter.ini"; }

std::string texto_configuracao(const Registro& config, const fs::path& pasta) {
  auto inteiro = [&](const char* coluna, int64_t padrao) {
    return config.inteiro_ou_nulo(coluna).value_or(padrao);
  };
  int64_t colunas = inteiro("colunas", impressao::COLUNAS_PADRAO);
  // value_or covers only null, so a stored 0 needs its own test: null and 0 both give
  // COLUNAS_PADRAO, while 40 stays 40.
  if (colunas == 0) colunas = impressao::COLUNAS_PADRAO;
  // A porta vem do cadastro: o escritor de INI troca os caracteres de controle por espaço, e
  // uma porta com quebra de linha não acrescenta chaves (TraduzirTags, IgnorarTags ...) ao arquivo.
  acbr::Ini ini;
  ini.secao("Principal")
      .valor("TipoResposta", "2")
      .valor("CodificacaoResposta", "0")
      .valor("LogNivel", "1")
      .valor("LogPath", pasta.string());
  ini.secao("PosPrinter")
      .valor("Modelo", std::to_string(inteiro("modelo", 1)))
      .valor("Porta", config.texto("porta"))
      .valor("Colunas", std::to_string(colunas))
      .valor("EspacoEntreLinhas", std::to_string(inteiro("espaco_entre_linhas", 0)))
      .valor("LinhasBuffer", "0")
      .valor("LinhasEntreCupons", std::to_string(inteiro("linhas_pular_no_fim", 3)))
      .valor("CortarPapel", config.booleano("cortar_papel") ? "1" : "0")
      .valor("ControlePorta", "1")
      .valor("TraduzirTags", "1")
      .valor("IgnorarTags", "0");
  return ini.texto();
}

Json imprimir_texto(Sessao& s, const std::string& texto, std::optional<int64_t> copias) {
  // All the refusals come before the file is written, so a refused print leaves the previous INI
  // untouched.
  if (!acbr::disponivel(MODULO))
    throw ImpressaoError("ACBrPosPrinter não instalado. Copie a DLL para lib/acbr (ver lib/acbr/LEIA-ME.md).");
  const auto config = configuracao(s);
  if (!config || texto::aparar(config->texto("porta")).empty())
    throw ImpressaoError("Impressora não configurada. Informe a porta em Sistema → Configurações → Impressora.");
  if (!config->booleano("ativo")) throw ImpressaoError("A impressão está desativada nas configurações.");
  // Vias pedidas pela tela: fora de 1 a 5 é engano de quem chamou (um número absurdo gastaria o
  // rolo inteiro), e a recusa diz isso em vez de imprimir outra quantidade.
  if (copias && (*copias < 1 || *copias > VIAS_MAXIMAS))
    throw ImpressaoError("Informe de 1 a " + std::to_string(VIAS_MAXIMAS) + " vias.");
  int64_t vias = copias.value_or(config->inteiro_ou_nulo("copias").value_or(1));
  // Only the stored count can be below 1 here, since a requested one has already been checked: a
  // stored 0 prints one copy.
  if (vias < 1) vias = 1;
  const std::string porta = texto::aparar(config->texto("porta"));
  // Must come before the library is created, because it receives this file's path. Rewriting it on
  // each print makes an edited configuration count from the next one.
  gravar_configuracao(*config);
  try {
    acbr::BibliotecaAcbr lib(MODULO, arquivo_configuracao().string());
    enviar(lib, texto, static_cast<int32_t>(vias), config->booleano("abrir_gaveta"));
  } catch (const acbr::AcbrIndisponivelError& e) {
    throw ImpressaoError(e.what());
  } catch (const ImpressaoError&) {
    // Has to stand before the std::exception handler, which would reword the message as a port
    // failure.
    throw;
  } catch (const std::exception& e) {
    throw ImpressaoError(traduzir_falha(e.what(), porta));
  }
  return Json{{"porta", porta}, {"copias", vias}};
}

Json dados_para_cupom(Sessao& s, const Registro& venda) {
  Json itens = Json::array();
  Json promocoes = Json::array();
  std::set<std::string> vistas;
  for (const Registro& i : s.consulta("venda_itens").onde("venda_id", "=", Valor(venda.id())).ordenar("id").todos()) {
    itens.push_back(item_json(i));
    const std::string promo = aparado(i, "promocao_descricao");
    // The set detects repeats while the array keeps the order of first appearance: items with
    // promotions B, A, B give [B, A].
    if (!promo.empty() && vistas.insert(promo).second) promocoes.push_back(promo);
  }
  return Json{{"numero", venda.inteiro("numero")},
              {"tipo", venda.texto("tipo")},
              {"data", hora_local(venda.instante("data"))},
              {"operador", operador_da_venda(s, venda)},
              {"cliente", nome_da_pessoa(s, venda)},
              {"cpf_cnpj", aparado(venda, "cpf_cnpj_consumidor")},
              {"sub_total", decimal_texto(venda, "sub_total")},
              {"desconto", decimal_texto(venda, "desconto")},
              {"total", decimal_texto(venda, "total")},
              {"forma_pagamento", venda.texto("forma_pagamento")},
              {"pontos", venda.inteiro_ou_nulo("pontos_gerados").value_or(0)},
              {"promocoes", std::move(promocoes)},
              {"chave_nfce", aparado(venda, "chave_nfce")},
              {"itens", std::move(itens)}};
}

Json dados_para_pedido(Sessao& s, const Registro& pedido) {
  Json itens = Json::array();
  for (const Registro& i :
       s.consulta("itens_pedido").onde("pedido_id", "=", Valor(pedido.id())).ordenar("sequencia").ordenar("id").todos())
    itens.push_back(item_json(i));
  const std::string obs = pedido.texto("observacao");
  // The operator is taken from the free text after the last "operador ", which is 9 characters
  // long. In "Pedido do operador Ana" it is found at 10, and the text from 19 on is "Ana".
  // Anything written after the name would come along with it.
  const size_t pos = obs.rfind("operador ");
  std::string cliente = nome_da_pessoa(s, pedido);
  if (cliente.empty()) cliente = aparado(pedido, "cliente_nome");
  const std::string validade = hora_local(pedido.instante("data_validade"));
  return Json{{"numero", pedido.inteiro("numero")},
              {"data", hora_local(pedido.instante("data_emissao"))},
              {"data_validade", validade.substr(0, 10)},
              {"operador", pos == std::string::npos ? std::string() : texto::aparar(obs.substr(pos + 9))},
              {"cliente", cliente},
              {"cpf_cnpj", aparado(pedido, "cliente_documento")},
              {"sub_total", decimal_texto(pedido, "sub_total")},
              {"desconto", decimal_texto(pedido, "desconto")},
              {"total", decimal_texto(pedido, "total")},
              {"itens", std::move(itens)}};
}

Json dados_da_empresa(Sessao& s) {
  auto e = s.consulta("empresas").ordenar("id").limite(1).primeiro();
  if (!e) return Json{{"nome", "QUELTA PDV"}, {"documento", ""}, {"endereco", ""}, {"telefone", ""}};
  std::string nome = aparado(*e, "nome_fantasia");
  if (nome.empty()) nome = aparado(*e, "razao_social");
  if (nome.empty()) nome = "QUELTA PDV";
  // Joins only the filled columns, so a gap leaves no stray separator: "Rua A", no number and
  // "Centro" give "Rua A, Centro".
  auto juntar = [&](std::initializer_list<const char*> colunas, const char* sep) {
    std::string r;
    for (const char* c : colunas) {
      std::string v = aparado(*e, c);
      if (!v.empty()) r += (r.empty() ? "" : sep) + v;
    }
    return r;
  };
  std::string endereco = juntar({"logradouro", "numero", "bairro"}, ", ");
  const std::string cidade = juntar({"cidade", "uf"}, " - ");
  // Continuing that example, "Santos" and "SP" give "Rua A, Centro - Santos - SP"; with no street
  // data the result is just "Santos - SP".
  if (!cidade.empty()) endereco += (endereco.empty() ? "" : " - ") + cidade;
  const std::string cnpj = aparado(*e, "cnpj");
  return Json{{"nome", nome},
              {"documento", cnpj.empty() ? "" : "CNPJ " + cnpj},
              {"endereco", endereco},
              {"telefone", aparado(*e, "telefone")}};
}

Json config_para_dict(const std::optional<Registro>& config) {
  if (!config) return Json{{"colunas", impressao::COLUNAS_PADRAO}, {"cabecalho", ""}, {"rodape", ""}};
  return Json{{"colunas", config->inteiro_ou_nulo("colunas").value_or(impressao::COLUNAS_PADRAO)},
              {"cabecalho", config->texto("cabecalho")},
              {"rodape", config->texto("rodape")}};
}

Json imprimir_venda(Sessao& s, int64_t venda_id, std::optional<int64_t> copias) {
  return imprimir_registro(s, "vendas", venda_id, "Venda " + std::to_string(venda_id) + " não encontrada.",
                           dados_para_cupom, impressao::montar_cupom, copias);
}

Json imprimir_pedido(Sessao& s, int64_t pedido_id, std::optional<int64_t> copias) {
  return imprimir_registro(s, "pedidos", pedido_id, "Pedido " + std::to_string(pedido_id) + " não encontrado.",
                           dados_para_pedido, impressao::montar_pedido, copias);
}

bool deve_imprimir_ao_finalizar(Sessao& s) {
  // The test of c comes first in the condition, since the other terms dereference it.
  auto c = configuracao(s);
  return c && c->booleano("ativo") && c->booleano("imprimir_ao_finalizar") && !texto::aparar(c->texto("porta")).empty();
}

Json imprimir_teste(Sessao& s) {
  const auto c = configuracao(s);
  int64_t colunas = c ? c->inteiro_ou_nulo("colunas").value_or(0) : 0;
  // A missing row, a null and a stored 0 all reach this point as 0 and take the default width.
  if (colunas <= 0) colunas = impressao::COLUNAS_PADRAO;
  const std::string texto = impressao::montar_teste(static_cast<int>(colunas),
                                                    rotulo_modelo(c ? c->inteiro_ou_nulo("modelo").value_or(1) : 1),
                                                    c ? texto::aparar(c->texto("porta")) : std::string());
  try {
    // The explicit 1 overrides the configured number of copies. With no configuration, this call
    // is what refuses the test.
    Json r = imprimir_texto(s, texto, 1);
    return Json{{"ok", true}, {"porta", r["porta"]}, {"copias", r["copias"]}};
  } catch (const ImpressaoError& e) {
    return recusa(e.what());
  }
}

}  // namespace quelta::impressao_service

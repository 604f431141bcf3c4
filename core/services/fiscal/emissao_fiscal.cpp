// Transmissão, consulta e cancelamento das notas de saída e das NFS-e, com o resultado gravado
// no registro e nos contadores da empresa (ver emissao_fiscal.hpp).
//
// A chamada à autoridade pode demorar: ela corre fora da transação de escrita, e o resultado é
// aplicado depois, numa transação que relê a nota e a empresa (o PDV grava o mesmo arquivo ao
// mesmo tempo e pode ter avançado um contador nesse meio-tempo).
#include "core/services/fiscal/emissao_fiscal.hpp"

#include <nlohmann/json.hpp>

#include "core/acbr/biblioteca.hpp"
#include "core/acbr/config.hpp"
#include "core/comum/data_hora.hpp"
#include "core/comum/texto.hpp"
#include "core/services/fiscal/configuracao_fiscal.hpp"
#include "core/services/fiscal/fiscal_service.hpp"
#include "core/services/fiscal/nfe_documento.hpp"
#include "core/services/fiscal/nfse_documento.hpp"
#include "core/services/fiscal/servico_nfe.hpp"
#include "core/services/fiscal/servico_nfse.hpp"

namespace quelta::fiscal {

namespace fs = std::filesystem;
using database::Registro;
using database::Sessao;
using nlohmann::json;

namespace {

std::string em_minusculas(const std::string& t) { return texto::minusculas(t); }

std::optional<Registro> ler(Sessao& s, const char* tabela, int64_t id);

Registro recarregar(Sessao& s, const char* tabela, int64_t id) {
  auto r = ler(s, tabela, id);
  if (!r) throw FiscalError(std::string(tabela) == "nfse_documentos" ? "NFS-e não encontrada." : "Nota não encontrada.");
  return *r;
}

// Leituras sempre do arquivo: o PDV e outras telas mudam os mesmos registros.
std::optional<Registro> ler(Sessao& s, const char* tabela, int64_t id) {
  return s.consulta(tabela).onde("id", "=", Valor(id)).recarregar().primeiro();
}

// Aplica a mudança no registro relido dentro da transação de escrita e grava.
template <typename F>
void gravar(Sessao& s, const char* tabela, int64_t id, F&& mudar) {
  s.iniciar_escrita();
  Registro r = recarregar(s, tabela, id);
  mudar(r);
  s.commit();
}

// Número inteiro dado pela autoridade, quando é só dígitos.
std::optional<int64_t> numero_inteiro(const std::string& texto_do_numero) {
  std::string t = texto::aparar(texto_do_numero);
  if (t.empty() || t.size() > 18 || texto::apenas_digitos(t) != t) return std::nullopt;
  return std::stoll(t);
}

std::vector<Registro> filhos(Sessao& s, const char* tabela, const char* fk, int64_t id) {
  return s.consulta(tabela).onde(fk, "=", Valor(id)).ordenar("id").recarregar().todos();
}

std::optional<Registro> referencia(Sessao& s, const Registro& r, const char* coluna, const char* tabela) {
  auto id = r.inteiro_ou_nulo(coluna);
  if (!id || *id <= 0) return std::nullopt;
  return ler(s, tabela, *id);
}

nfe::NotaParaEmissao carregar_nota(Sessao& s, int64_t id) {
  auto nota = ler(s, "notas_saida", id);
  if (!nota) throw FiscalError("Nota não encontrada.");
  nfe::NotaParaEmissao n{*nota, referencia(s, *nota, "cliente_id", "pessoas"), {}, {}};
  if (n.cliente) n.enderecos_cliente = filhos(s, "pessoa_enderecos", "pessoa_id", n.cliente->id());
  std::vector<Registro> itens =
      s.consulta("itens_nota_saida").onde("nota_saida_id", "=", Valor(id)).ordenar("sequencia").ordenar("id").recarregar().todos();
  for (Registro& i : itens) n.itens.push_back({i, referencia(s, i, "produto_id", "produtos")});
  return n;
}

nfse::NfseParaEmissao carregar_nfse(Sessao& s, int64_t id) {
  auto d = ler(s, "nfse_documentos", id);
  if (!d) throw FiscalError("NFS-e não encontrada.");
  nfse::NfseParaEmissao n{*d, referencia(s, *d, "cliente_id", "pessoas"), {}, {}, referencia(s, *d, "servico_id", "servicos")};
  if (n.cliente) {
    n.enderecos_cliente = filhos(s, "pessoa_enderecos", "pessoa_id", n.cliente->id());
    n.emails_cliente = filhos(s, "pessoa_emails", "pessoa_id", n.cliente->id());
  }
  return n;
}

// As conferências do cadastro falham como indisponibilidade, com a mensagem delas.
template <typename F>
auto conferido(F&& f) {
  try {
    return f();
  } catch (const acbr::ConfiguracaoFiscalError& falha) {
    throw FiscalIndisponivelError(falha.what());
  }
}

std::string modelo_de(const Registro& nota) { return nota.texto("modelo").empty() ? "55" : nota.texto("modelo"); }

nfe::ServicoNfe servico_nfe(Sessao& s, const std::string& modelo, const std::string& senha_digitada) {
  exigir_biblioteca("nfe");
  std::string senha = senha_do_certificado(s, senha_digitada);
  fs::path ini = conferido([&] { return gerar_ini(s, modelo); });
  auto empresa = registro_empresa(s);
  return nfe::ServicoNfe(ini, senha, empresa ? empresa->texto("csc") : std::string());
}

nfse::ServicoNfse servico_nfse(Sessao& s, const std::string& senha_digitada) {
  exigir_biblioteca("nfse");
  std::string senha = senha_do_certificado(s, senha_digitada);
  fs::path ini = conferido([&] { return gerar_ini_nfse(s); });
  return nfse::ServicoNfse(ini, senha);
}

// Falha da biblioteca (ou dela não carregar) durante a chamada: "<prefixo><texto>".
template <typename F>
json chamada(const char* prefixo, F&& f) {
  try {
    return f();
  } catch (const nfe::NfeError& falha) {
    throw FiscalError(falha.what());
  } catch (const nfse::NfseError& falha) {
    throw FiscalError(falha.what());
  } catch (const acbr::AcbrLibError& falha) {
    throw FiscalError(prefixo + std::string(falha.what()));
  } catch (const acbr::AcbrIndisponivelError& falha) {
    throw FiscalError(prefixo + std::string(falha.what()));
  }
}

// O número seguinte da série quando a nota usou `numero`; um contador já à frente fica.
void avancar(Registro& empresa, const char* contador, int64_t numero) {
  if (empresa.inteiro(contador) <= numero) empresa.definir(contador, Valor(numero + 1));
}

const char* contador_do_modelo(const std::string& modelo) {
  return modelo == "65" ? "proximo_numero_nfce" : "proximo_numero_nfe";
}

void definir_se_preenchido(Registro& r, const char* coluna, const json& resultado, const char* chave) {
  std::string v = resultado.value(chave, std::string());
  if (!v.empty()) r.definir(coluna, v);
}

Registro empresa_para_gravar(Sessao& s) {
  auto e = registro_empresa(s);
  if (!e) throw FiscalIndisponivelError("Cadastre os dados da empresa antes de emitir.");
  return recarregar(s, "empresas", e->id());
}

// Nota autorizada (na transmissão ou descoberta na consulta): o número dela está gasto.
void marcar_autorizada(Sessao& s, Registro& nota, const json& r) {
  nota.definir("status", "Autorizada");
  definir_se_preenchido(nota, "chave", r, "chave");
  definir_se_preenchido(nota, "protocolo", r, "protocolo");
  nota.definir("data_autorizacao", Valor(agora_utc()));
  nota.definir("motivo_rejeicao", Valor());
  // A nota que o PDV gravou com número fora do padrão (achada na consulta) não mexe no contador.
  if (auto numero = numero_inteiro(nota.texto("numero")); numero && *numero <= 999999999) {
    Registro empresa = empresa_para_gravar(s);
    avancar(empresa, contador_do_modelo(modelo_de(nota)), *numero);
  }
}

}  // namespace

json status_servico(Sessao& s, const std::string& modelo, const std::string& senha) {
  nfe::ServicoNfe servico = servico_nfe(s, modelo, senha);
  try {
    return servico.status_servico();
  } catch (const acbr::AcbrLibError& falha) {
    throw FiscalError("Falha ao consultar a SEFAZ: " + std::string(falha.what()));
  } catch (const acbr::AcbrIndisponivelError& falha) {
    throw FiscalError("Falha ao consultar a SEFAZ: " + std::string(falha.what()));
  }
}

json transmitir(Sessao& s, int64_t nota_id, const std::string& senha, bool imprimir) {
  nfe::NotaParaEmissao n = carregar_nota(s, nota_id);
  std::string status = n.nota.texto("status");
  if (status == "Autorizada" || status == "Cancelada") throw FiscalError("Nota já está " + em_minusculas(status) + ".");
  if (n.itens.empty()) throw FiscalError("A nota não possui itens.");
  // O número vira nNF (até 9 dígitos) e, autorizada a nota, o contador da série: conferido antes
  // do envio, para que nada depois da autorização possa falhar por causa dele.
  std::string numero = texto::aparar(n.nota.texto("numero"));
  if (numero.empty() || numero.size() > 9 || texto::apenas_digitos(numero) != numero)
    throw FiscalError("O número da nota precisa ter de 1 a 9 dígitos.");
  Registro empresa = conferido([&] { return validar_para_emissao(s); });
  std::string modelo = modelo_de(n.nota);
  nfe::ServicoNfe servico = servico_nfe(s, modelo, senha);
  nfe::DocumentoNfe doc = nfe::montar_documento(n, empresa);
  json r = chamada("Falha na transmissão: ", [&] { return servico.emitir(doc.ini, doc.chave, 1, imprimir); });

  s.iniciar_escrita();
  Registro nota = recarregar(s, "notas_saida", nota_id);
  std::string situacao = r.value("situacao", std::string());
  if (situacao == "Autorizada") {
    marcar_autorizada(s, nota, r);
  } else if (situacao == "Denegada") {
    // Denegada, a nota existe na SEFAZ com esse número: ele não pode ser usado de novo.
    nota.definir("status", "Denegada");
    nota.definir("motivo_rejeicao", r.value("motivo", std::string()));
    definir_se_preenchido(nota, "chave", r, "chave");
    definir_se_preenchido(nota, "protocolo", r, "protocolo");
    Registro e = empresa_para_gravar(s);
    avancar(e, contador_do_modelo(modelo), std::stoll(numero));  // conferido antes do envio
  } else {
    std::string codigo = r.contains("codigo") ? std::to_string(r["codigo"].get<int64_t>()) : "?";
    std::string motivo = r.value("motivo", std::string());
    nota.definir("status", "Rejeitada");
    nota.definir("motivo_rejeicao", texto::cortar(codigo + " — " + (motivo.empty() ? "sem detalhe" : motivo), 500));
    // Sem resposta legível a nota pode ter sido autorizada: a chave fica para a consulta.
    if (situacao == "Desconhecido" && !doc.chave.empty()) nota.definir("chave", doc.chave);
  }
  s.commit();
  return r;
}

json consultar(Sessao& s, int64_t nota_id, const std::string& senha) {
  nfe::NotaParaEmissao n = carregar_nota(s, nota_id);
  std::string chave = texto::aparar(n.nota.texto("chave"));
  if (chave.empty()) throw FiscalError("A nota não tem chave de acesso — transmita primeiro.");
  nfe::ServicoNfe servico = servico_nfe(s, modelo_de(n.nota), senha);
  json r = chamada("Falha na consulta: ", [&] { return servico.consultar(chave); });
  if (r.value("situacao", std::string()) == "Autorizada" && n.nota.texto("status") != "Autorizada")
    gravar(s, "notas_saida", nota_id, [&](Registro& nota) { marcar_autorizada(s, nota, r); });
  return r;
}

json cancelar(Sessao& s, int64_t nota_id, const std::string& justificativa, const std::string& senha) {
  nfe::NotaParaEmissao n = carregar_nota(s, nota_id);
  if (n.nota.texto("status") != "Autorizada") throw FiscalError("Só é possível cancelar uma nota autorizada.");
  std::string chave = texto::aparar(n.nota.texto("chave"));
  if (chave.empty()) throw FiscalError("A nota não tem chave de acesso.");
  Registro empresa = conferido([&] { return validar_para_emissao(s); });
  nfe::ServicoNfe servico = servico_nfe(s, modelo_de(n.nota), senha);
  json r = chamada("Falha no cancelamento: ", [&] { return servico.cancelar(chave, justificativa, empresa.texto("cnpj")); });
  if (r.value("situacao", std::string()) == "Cancelada")
    gravar(s, "notas_saida", nota_id, [](Registro& nota) {
      nota.definir("status", "Cancelada");
      nota.definir("motivo_rejeicao", Valor());
    });
  return r;
}

std::string previa_documento(Sessao& s, int64_t nota_id) {
  nfe::NotaParaEmissao n = carregar_nota(s, nota_id);
  auto empresa = registro_empresa(s);
  if (!empresa) throw FiscalError("Cadastre os dados da empresa antes de gerar a prévia.");
  return nfe::montar_ini_documento(n, *empresa);
}

std::string pdf_documento(Sessao& s, int64_t nota_id, const std::string& senha) {
  nfe::NotaParaEmissao n = carregar_nota(s, nota_id);
  std::string status = n.nota.texto("status");
  std::string chave = texto::aparar(n.nota.texto("chave"));
  if ((status != "Autorizada" && status != "Cancelada") || chave.empty())
    throw FiscalError("O DANFE sai da nota autorizada — transmita primeiro.");
  nfe::ServicoNfe servico = servico_nfe(s, modelo_de(n.nota), senha);
  json r = chamada("Falha ao gerar o DANFE: ", [&] { return json(servico.imprimir_pdf(chave)); });
  std::error_code e;
  fs::path informado = r.get<std::string>();
  if (!informado.empty() && informado.extension() == ".pdf" && fs::is_regular_file(informado, e)) return informado.string();
  fs::path esperado = diretorio_fiscal() / "pdf" / (chave + "-nfe.pdf");
  if (fs::is_regular_file(esperado, e)) return esperado.string();
  throw FiscalError("A biblioteca não gerou o PDF do DANFE.");
}

json transmitir_nfse(Sessao& s, int64_t nfse_id, const std::string& senha) {
  nfse::NfseParaEmissao n = carregar_nfse(s, nfse_id);
  std::string status = n.nfse.texto("status");
  if (status == "Autorizada" || status == "Cancelada") throw FiscalError("NFS-e já está " + em_minusculas(status) + ".");
  if (n.nfse.texto("operacao") != "Prestado") throw FiscalError("Só é possível transmitir NFS-e prestadas.");
  Registro empresa = conferido([&] { return validar_para_emissao_nfse(s); });
  nfse::ServicoNfse servico = servico_nfse(s, senha);

  // Reserva do RPS, gravada antes do envio: um número entregue à prefeitura nunca é dado de
  // novo. Só a recusa libera a nota para um número novo; falha de comunicação, documento
  // inválido ou resultado ainda pendente ficam com o número que já têm.
  if (n.nfse.inteiro("rps_numero") == 0 || status == "Rejeitada") {
    s.iniciar_escrita();
    Registro d = recarregar(s, "nfse_documentos", nfse_id);
    Registro e = empresa_para_gravar(s);
    int64_t numero = e.inteiro("proximo_numero_rps");
    d.definir("rps_numero", Valor(numero));
    if (d.texto("rps_serie").empty()) d.definir("rps_serie", e.texto("serie_rps").empty() ? "1" : e.texto("serie_rps"));
    e.definir("proximo_numero_rps", Valor(numero + 1));
    s.commit();
    n.nfse = d;
    empresa = e;
  }
  std::string rps = nfse::montar_ini_documento(n, empresa);
  json r = chamada("Falha na transmissão: ", [&] { return servico.emitir(rps); });

  s.iniciar_escrita();
  Registro d = recarregar(s, "nfse_documentos", nfse_id);
  std::string situacao = r.value("situacao", std::string());
  std::string motivo = r.value("motivo", std::string());
  if (situacao == "Autorizada") {
    d.definir("status", "Autorizada");
    if (auto numero = numero_inteiro(r.value("numero", std::string()))) d.definir("numero", Valor(*numero));
    definir_se_preenchido(d, "codigo_verificacao", r, "codigo_verificacao");
    definir_se_preenchido(d, "protocolo", r, "protocolo");
    definir_se_preenchido(d, "numero_lote", r, "numero_lote");
    d.definir("data_autorizacao", Valor(agora_utc()));
    d.definir("motivo_rejeicao", Valor());
    Registro e = empresa_para_gravar(s);
    avancar(e, "proximo_numero_rps", d.inteiro("rps_numero"));
  } else if (nfse::recusado(r) || situacao == "Cancelada") {
    d.definir("status", "Rejeitada");
    d.definir("motivo_rejeicao", texto::cortar(motivo.empty() ? "sem detalhe" : motivo, 500));
  } else {
    // Em processamento ou sem resposta legível: a nota pode sair com este RPS; a consulta decide.
    std::string bruta = r.value("situacao_bruta", std::string());
    d.definir("status", "EmProcessamento");
    d.definir("motivo_rejeicao", texto::cortar(!motivo.empty() ? motivo : !bruta.empty() ? bruta : "sem detalhe", 500));
  }
  s.commit();
  return r;
}

json consultar_nfse(Sessao& s, int64_t nfse_id, const std::string& senha) {
  nfse::NfseParaEmissao n = carregar_nfse(s, nfse_id);
  if (n.nfse.inteiro("rps_numero") == 0 || n.nfse.texto("rps_serie").empty())
    throw FiscalError("A NFS-e não tem RPS gerado — transmita primeiro.");
  nfse::ServicoNfse servico = servico_nfse(s, senha);
  json r = chamada("Falha na consulta: ", [&] {
    return servico.consultar_por_rps(std::to_string(n.nfse.inteiro("rps_numero")), n.nfse.texto("rps_serie"), "1",
                                     n.nfse.texto("codigo_verificacao"));
  });
  if (r.value("situacao", std::string()) == "Autorizada" && n.nfse.texto("status") != "Autorizada")
    gravar(s, "nfse_documentos", nfse_id, [&](Registro& d) {
      d.definir("status", "Autorizada");
      definir_se_preenchido(d, "protocolo", r, "protocolo");
      // A nota descoberta na consulta precisa do número e do código para ser cancelada depois.
      if (auto numero = numero_inteiro(r.value("numero", std::string())); numero && d.inteiro("numero") == 0) d.definir("numero", Valor(*numero));
      if (d.texto("codigo_verificacao").empty()) definir_se_preenchido(d, "codigo_verificacao", r, "codigo_verificacao");
      if (d.nulo("data_autorizacao")) d.definir("data_autorizacao", Valor(agora_utc()));
      d.definir("motivo_rejeicao", Valor());
    });
  return r;
}

json cancelar_nfse(Sessao& s, int64_t nfse_id, const std::string& motivo, const std::string& senha) {
  nfse::NfseParaEmissao n = carregar_nfse(s, nfse_id);
  if (n.nfse.texto("status") != "Autorizada") throw FiscalError("Só é possível cancelar uma NFS-e autorizada.");
  std::string razao = texto::aparar(motivo);
  if (razao.empty()) throw FiscalError("Informe o motivo do cancelamento.");
  Registro empresa = conferido([&] { return validar_para_emissao_nfse(s); });
  nfse::ServicoNfse servico = servico_nfse(s, senha);
  std::string ini = nfse::montar_ini_cancelamento(n.nfse, empresa, razao);
  json r = chamada("Falha no cancelamento: ", [&] { return servico.cancelar(ini); });
  // Sucesso sem situação é o pedido aceito: a nota está cancelada.
  bool cancelada = r.value("situacao", std::string()) == "Cancelada" ||
                   (r.value("situacao", std::string()) == "Autorizada" && r.value("situacao_bruta", std::string()).empty());
  if (cancelada)
    gravar(s, "nfse_documentos", nfse_id, [](Registro& d) {
      d.definir("status", "Cancelada");
      d.definir("data_cancelamento", Valor(agora_utc()));
      d.definir("motivo_rejeicao", Valor());
    });
  return r;
}

std::string previa_documento_nfse(Sessao& s, int64_t nfse_id) {
  nfse::NfseParaEmissao n = carregar_nfse(s, nfse_id);
  auto empresa = registro_empresa(s);
  if (!empresa) throw FiscalError("Cadastre os dados da empresa antes de gerar a prévia.");
  return nfse::montar_ini_documento(n, *empresa);
}

}  // namespace quelta::fiscal

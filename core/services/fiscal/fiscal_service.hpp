// O serviço fiscal no que toca à instalação e à configuração: se dá para emitir e o que falta
// (bibliotecas encontradas, cadastro da empresa), o teste do certificado A1 e a lista de avisos
// que a tela de situação fiscal mostra.
//
//   database::Sessao s = database::nova_sessao();
//   nlohmann::json st = fiscal::situacao(s);          // biblioteca, configuracao, pode_emitir ...
//   nlohmann::json av = fiscal::avisos_configuracao(s);
//
// Cada função usa a sessão que recebe; nenhuma grava no banco.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <string>

#include "core/comum/erros.hpp"
#include "core/database/sessao.hpp"

namespace quelta::fiscal {

// A biblioteca falta ou a configuração fiscal está incompleta.
class FiscalIndisponivelError : public FalhaExternaError {
 public:
  using FalhaExternaError::FalhaExternaError;
};

// A autoridade não respondeu, recusou, ou o pedido não é permitido no estado do documento.
class FiscalError : public FalhaExternaError {
 public:
  using FalhaExternaError::FalhaExternaError;
};

// biblioteca (resumo da instalação, com a versão de cada biblioteca presente), configuracao (resumo
// NF-e/NFC-e), pode_emitir, instrucoes.
nlohmann::json situacao(database::Sessao& s);
nlohmann::json situacao_nfse(database::Sessao& s);

// A senha digitada quando não vazia; senão a guardada no cadastro (vazia sem cadastro).
std::string senha_do_certificado(database::Sessao& s, const std::string& digitada = "");

// Abre o certificado do cadastro com a senha guardada pela biblioteca NF-e: numero_serie,
// titular, cnpj, validade, emissor, valido, dias_para_vencer, vencido, cnpj_confere, cnpj_empresa.
nlohmann::json testar_certificado(database::Sessao& s);

// itens (titulo, ok, detalhe e, quando há o que corrigir no cadastro, campo) e tem_erro.
nlohmann::json avisos_configuracao(database::Sessao& s);

// Exige a DLL do módulo ("nfe" ou "nfse"); FiscalIndisponivelError com o caminho quando falta.
void exigir_biblioteca(const char* modulo);

}  // namespace quelta::fiscal
